/*
 * Cuts erase ranges into sorted pieces and tracks two separate states: what was sent, as the
 * single index next_, and what was answered, as a flag on each piece. A caller asks due, sends
 * that piece and reports it through sent, which exposes the next one. Answers are matched by start
 * address and leave next_ alone.
 */
#include "link/erase_schedule.h"

#include <algorithm>
#include <limits>

namespace qvlink {

EraseSchedule::EraseSchedule(const std::vector<SectorRange>& ranges, std::uint32_t sectorSize,
                             std::uint32_t pieceBytes) {
    const std::uint32_t sector = std::max<std::uint32_t>(sectorSize, 1);
    // Rounds up to whole sectors: 10000 bytes with 4096-byte sectors give 12288, and 0 still gives
    // one sector.
    const std::uint32_t piece = std::max(sector, (pieceBytes + sector - 1) / sector * sector);
    for (const SectorRange& range : ranges) {
        const std::uint64_t end = std::uint64_t(range.first) + range.second;
        for (std::uint64_t at = range.first; at < end; at += piece)
            pieces_.push_back({{std::uint32_t(at),
                                std::uint32_t(std::min<std::uint64_t>(at + piece, end) - at)}});
    }
    std::sort(pieces_.begin(), pieces_.end(),
              [](const Entry& a, const Entry& b) { return a.piece.address < b.piece.address; });
}

std::optional<EraseSchedule::Piece> EraseSchedule::due(std::uint64_t end) const {
    if (next_ == pieces_.size() || pieces_[next_].piece.address >= end)
        return std::nullopt;
    return pieces_[next_].piece;
}

void EraseSchedule::sent(const Piece& piece) {
    // Only the piece at next_ advances the index, so reporting an earlier erase that goes again
    // changes nothing.
    if (next_ < pieces_.size() && pieces_[next_].piece.address == piece.address)
        ++next_;
}

std::size_t EraseSchedule::bytesBeforeUnsent(std::uint32_t address) const {
    for (std::size_t i = next_; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i].piece;
        // A piece that ends at or before the address cannot hold back data from there on; one that
        // covers it gives 0.
        if (std::uint64_t(piece.address) + piece.length <= address)
            continue;
        return piece.address <= address ? 0 : piece.address - address;
    }
    return std::numeric_limits<std::size_t>::max();
}

bool EraseSchedule::unanswered(std::uint32_t address, std::size_t size) const {
    // Pieces not sent yet count as unanswered too.
    return std::any_of(pieces_.begin(), pieces_.end(), [&](const Entry& entry) {
        return !entry.answered && entry.piece.address < std::uint64_t(address) + size &&
               address < std::uint64_t(entry.piece.address) + entry.piece.length;
    });
}

void EraseSchedule::answered(std::uint32_t address) {
    for (Entry& entry : pieces_) {
        if (entry.piece.address == address)
            entry.answered = true;
    }
}

} // namespace qvlink
