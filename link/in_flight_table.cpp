#include "link/in_flight_table.h"

#include <algorithm>

namespace qvlink {

InFlightTable::Entry& InFlightTable::add(std::uint8_t seq, Kind kind, const Block& block,
                                         std::size_t budget) {
    Entry& entry = entries_[seq] = Entry();
    entry.kind = kind;
    entry.block = block;
    entry.budget = budget;
    return entry;
}

InFlightTable::Entry* InFlightTable::find(std::uint8_t seq) {
    const auto found = entries_.find(seq);
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<std::uint8_t> InFlightTable::passed(std::uint64_t order) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> lost;
    for (auto item = entries_.begin(); item != entries_.end();) {
        if (item->second.lastOrder >= order) {
            ++item;
        } else if (item->second.awaited) {
            lost.emplace_back(item->second.lastOrder, item->first);
            ++item;
        } else {
            item = entries_.erase(item);
        }
    }
    std::sort(lost.begin(), lost.end());
    std::vector<std::uint8_t> seqs;
    for (const auto& item : lost)
        seqs.push_back(item.second);
    return seqs;
}

std::optional<std::uint8_t> InFlightTable::oldestAwaited() const {
    std::optional<std::uint8_t> oldest;
    for (const auto& item : entries_) {
        if (item.second.awaited &&
            (!oldest || item.second.lastOrder < entries_.at(*oldest).lastOrder))
            oldest = item.first;
    }
    return oldest;
}

bool InFlightTable::anyAwaited() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& item) { return item.second.awaited; });
}

InFlightTable::Load InFlightTable::awaitedData() const {
    Load load;
    for (const auto& item : entries_) {
        const Entry& entry = item.second;
        if (!entry.awaited || entry.kind == Kind::Erase || entry.kind == Kind::Probe)
            continue;
        ++load.frames;
        load.work += entry.block.size;
        load.lineBytes += entry.lineBytes;
    }
    return load;
}

std::vector<std::pair<std::uint8_t, const InFlightTable::Entry*>> InFlightTable::queue() const {
    std::vector<std::pair<std::uint8_t, const Entry*>> items;
    for (const auto& item : entries_)
        items.emplace_back(item.first, &item.second);
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.second->lastOrder < b.second->lastOrder;
    });
    return items;
}

std::vector<std::uint8_t> InFlightTable::awaitedSince(std::uint64_t order, Kind kind) const {
    std::vector<std::uint8_t> seqs;
    for (const auto& item : entries_) {
        if (item.second.awaited && item.second.kind == kind && item.second.firstOrder >= order)
            seqs.push_back(item.first);
    }
    return seqs;
}

std::vector<std::pair<std::uint8_t, InFlightTable::Entry*>> InFlightTable::all() {
    std::vector<std::pair<std::uint8_t, Entry*>> items;
    for (auto& item : entries_)
        items.emplace_back(item.first, &item.second);
    return items;
}

} // namespace qvlink
