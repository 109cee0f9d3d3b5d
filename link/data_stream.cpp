#include "link/data_stream.h"

#include "link/link_client.h"

#include <algorithm>
#include <limits>
#include <string>

namespace qvlink {

namespace {

// A frame goes out this often whole; after that its halves go instead,
// down to frames of this many bytes.
constexpr int kSendsBeforeSplit = 2;
constexpr std::size_t kSmallestSplit = 128;
// Address and length before the bytes of a plain data frame.
constexpr std::size_t kDataHeaderBytes = 4;
// The erases go in pieces of at least this many bytes (whole sectors): a
// piece of one 4 KiB sector is less than half the plain window, so the next
// erase reaches the unit while it still works on the one before.
constexpr std::uint32_t kErasePiece = 4 * 1024;
// More frames than the unit can have answered while the PC was held up.
constexpr std::size_t kFramesBetweenChecks = 256;

std::uint8_t replyType(Command command) {
    return std::uint8_t(command) | kReplyFlag;
}

// True when the block has a byte in the `size` bytes from `address`.
template <typename Block>
bool overlap(const Block& block, std::uint64_t address, std::uint64_t size) {
    return address < std::uint64_t(block.address) + block.size && block.address < address + size;
}

bool inflates(const UnitInfo& unit) {
    return unit.can(kFeatureInflate) && unit.inflateWindowBits >= 9 &&
           unit.inflateWindowBits <= 15 && unit.maxInflated > 0 &&
           unit.maxBlock >= FrameDeflater::kSmallestBudget;
}

} // namespace

bool goesOnAfterQuiet(const UnitInfo& unit, std::size_t acknowledged) {
    return acknowledged > 0 && unit.can(kFeatureSectorCrcs) && unit.target != Target::Video;
}

DataStream::DataStream(FrameLink& link, const UnitInfo& unit, const LinkSettings& settings,
                       Command command, std::uint32_t lineRate)
    : link_(link), unit_(unit), settings_(settings), command_(command),
      unitMayGoBack_(lineRate != kBaseRate),
      timer_(settings.baud, std::chrono::milliseconds(settings.silenceLimitMs)) {
    blockSize_ = std::max<std::size_t>(1, std::min<std::size_t>(settings.block, unit.maxBlock));
    window_ = std::size_t(std::max(1, std::min<int>(settings.window, unit.window)));
    workLimit_ = window_ * blockSize_;
    windowBytes_ = window_ * frameLineBytes(kDataHeaderBytes + blockSize_);
    if (command == Command::Data && settings.deflatedBlock > 0 && inflates(unit)) {
        const std::size_t largest = std::min<std::size_t>(settings.deflatedBlock, unit.maxBlock);
        deflate_ = std::make_unique<DeflateStream>(unit.inflateWindowBits, largest, kSmallestSplit,
                                                   settings.maxSends);
        // A window of the largest frames the unit takes may be in flight:
        // the unit buffers the frames, whatever they inflate to, and works
        // on bytes that compress well while the line carries the next ones.
        // Longer frames also lose less to the sync flush that ends each.
        maxInflated_ = unit.maxInflated;
        deflatedWorkLimit_ = std::max(workLimit_, window_ * maxInflated_);
        deflatedWindowBytes_ = window_ * frameLineBytes(kDeflatedHeaderBytes + largest);
    }
}

DataStream::~DataStream() = default;

void DataStream::run(const std::vector<Segment>& segments, const std::vector<SectorRange>& erase,
                     const Progress& progress) {
    progress_ = &progress;
    for (const Segment& segment : segments) {
        if (!segment.data.empty())
            pending_.push_back({segment.address, segment.data.data(), segment.data.size()});
        total_ += segment.data.size();
    }
    erases_ = std::make_unique<EraseSchedule>(erase, unit_.sectorSize, kErasePiece);
    timer_.start(Clock::now());
    if (progress)
        progress(0, total_);
    std::size_t unchecked = 0; // frames taken since nothing more had come
    // The PC was held up (busy with other work, asleep) for so long that the
    // unit may have gone back to the base rate: nothing more goes at the
    // raised rate until the answers that came meanwhile are taken.
    bool heldUp = false;
    const auto heldFor = [&](Clock::time_point since) {
        return unitMayGoBack_ && Clock::now() - since >= std::chrono::milliseconds(kRateHoldMs);
    };
    Clock::time_point listened = Clock::now(); // the last wait for the line ended
    while (!pending_.empty() || inFlight_.anyAwaited() || !erases_->allSent()) {
        heldUp = heldUp || heldFor(listened); // between two waits
        if (!heldUp)
            fill();
        Frame frame;
        const Clock::time_point asked = Clock::now();
        const Clock::time_point wake = heldUp ? asked : nextWake();
        const FrameDecoder::Event event = link_.receive(frame, wake);
        heldUp = heldUp || heldFor(std::max(wake, asked)); // beyond the end of a wait
        const Clock::time_point now = Clock::now();
        listened = now;
        if (event != FrameDecoder::Event::None)
            timer_.heard(now);
        if (event == FrameDecoder::Event::Frame)
            take(frame);
        if (heldUp && event == FrameDecoder::Event::None) {
            // The unit that still owes answers is still at work, at the
            // raised rate; one that owes none has been idle since its last,
            // and the greeting of a write that goes on finds it.
            if (!inFlight_.anyAwaited() && goesOnAfterQuiet(unit_, done_))
                throw quietError(true);
            heldUp = false;
        }
        // Answers that came while the PC was busy are all taken before any
        // frame counts as overdue; a unit that never stops sending is
        // checked all the same.
        unchecked = event == FrameDecoder::Event::None ? 0 : unchecked + 1;
        if (unchecked % kFramesBetweenChecks == 0)
            checkOldest();
    }
}

void DataStream::fill() {
    for (;;) {
        if (pending_.empty()) {
            // The erases left, of sectors past the data, all go.
            sendErasesBefore(std::numeric_limits<std::uint64_t>::max());
            return;
        }
        const Block front = pending_.front();
        const bool deflated = deflate_ && front.address >= plainUntil_;
        // Room for the largest frame this can be: a compressed frame is
        // never longer on the line than a plain frame of its budget.
        const std::size_t reach = std::min(front.size, deflated ? maxInflated_ : blockSize_);
        const std::size_t lineBytes =
            deflated ? frameLineBytes(kDeflatedHeaderBytes + deflate_->budget())
                     : frameLineBytes(kDataHeaderBytes + blockSize_);
        if (!roomFor(reach, lineBytes, deflated))
            return;
        sendErasesBefore(std::uint64_t(front.address) + reach);
        const std::size_t most = std::min(erases_->bytesBeforeUnsent(front.address), front.size);
        if (deflated)
            sendDeflated(most); // or the bytes go plain from here
        else
            sendPlain(most);
    }
}

void DataStream::sendErasesBefore(std::uint64_t end) {
    while (const std::optional<EraseSchedule::Piece> piece = erases_->due(end)) {
        erases_->sent(*piece);
        transmit(enter(Kind::Erase, {piece->address, nullptr, piece->length}, 0));
    }
}

void DataStream::redoAfterErase(const Entry& erase) {
    const auto inside = [&erase](const Block& block) {
        return overlap(block, erase.block.address, erase.block.size);
    };
    std::vector<Block> again;
    for (auto item = unconfirmed_.begin(); item != unconfirmed_.end();) {
        if (inside(*item)) {
            done_ -= item->size;
            again.push_back(*item);
            item = unconfirmed_.erase(item);
        } else {
            ++item;
        }
    }
    for (const auto& [seq, entry] : inFlight_.all()) {
        if (entry->awaited && (entry->kind == Kind::Plain || entry->kind == Kind::Deflated) &&
            entry->lastOrder < erase.lastOrder && inside(entry->block)) {
            again.push_back(entry->block);
            inFlight_.stopAwaiting(seq);
        }
    }
    requeue(std::move(again));
}

void DataStream::requeue(std::vector<Block> blocks) {
    // From the last, so that each joins the ones after it.
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& a, const Block& b) { return a.address > b.address; });
    for (const Block& block : blocks) {
        auto at = std::find_if(pending_.begin(), pending_.end(), [&block](const Block& next) {
            return next.address > block.address;
        });
        // Joined to the block after it when it ends where that one begins.
        if (at != pending_.end() && block.address + block.size == at->address &&
            block.data + block.size == at->data)
            *at = {block.address, block.data, block.size + at->size};
        else
            pending_.insert(at, block);
    }
}

bool DataStream::roomFor(std::size_t work, std::size_t lineBytes, bool deflated) const {
    const InFlightTable::Load load = inFlight_.awaitedData();
    if (load.frames == 0)
        return true;
    // Plain frames keep to a window of plain frames, also among compressed
    // ones: bytes that do not shrink are not queued deeper than plain ones.
    return load.frames < window_ &&
           load.work + work <= (deflated ? deflatedWorkLimit_ : workLimit_) &&
           load.lineBytes + lineBytes <= (deflated ? deflatedWindowBytes_ : windowBytes_);
}

bool DataStream::sendDeflated(std::size_t most) {
    const Block& front = pending_.front();
    const std::size_t size = std::min(most, maxInflated_);
    DeflateStream::Piece piece = deflate_->next(front.address, front.data, size);
    if (piece.payload.empty()) {
        // These bytes go plain, without trying them again frame by frame.
        plainUntil_ = std::uint64_t(front.address) + piece.taken;
        return false;
    }
    const Block block{front.address, front.data, piece.taken};
    pending_.front() = {front.address + std::uint32_t(piece.taken), front.data + piece.taken,
                        front.size - piece.taken};
    if (pending_.front().size == 0)
        pending_.pop_front();
    const std::uint8_t seq = enter(Kind::Deflated, block, piece.budget);
    Entry& entry = inFlight_.at(seq);
    entry.sends = 1;
    entry.firstOrder = entry.lastOrder = ++sends_;
    const Clock::time_point sent = Clock::now();
    sentNow(entry, link_.send(std::uint8_t(Command::DataZ), seq, piece.payload), sent);
    LinkStats& stats = link_.stats();
    ++stats.deflatedFrames;
    stats.deflatedBytes += piece.deflated;
    stats.inflatedBytes += piece.taken;
    return true;
}

void DataStream::sendPlain(std::size_t most) {
    Block& front = pending_.front();
    const Block block{front.address, front.data, std::min({most, blockSize_, front.size})};
    front = {front.address + std::uint32_t(block.size), front.data + block.size,
             front.size - block.size};
    if (front.size == 0)
        pending_.pop_front();
    transmit(enter(Kind::Plain, block, 0));
}

std::uint8_t DataStream::enter(Kind kind, const Block& block, std::size_t budget) {
    const std::uint8_t seq = link_.nextSeq();
    inFlight_.add(seq, kind, block, budget);
    return seq;
}

void DataStream::transmit(std::uint8_t seq) {
    Entry& entry = inFlight_.at(seq);
    // A long frame lost twice is likely to be lost again on a noisy line:
    // its halves go instead, each under a seq of its own, and the second
    // waits for room in the window. Its copies sent so far stay queued work.
    if (entry.kind == Kind::Plain && entry.sends >= kSendsBeforeSplit &&
        entry.block.size >= 2 * kSmallestSplit) {
        const Block whole = entry.block;
        const std::size_t half = whole.size / 2;
        inFlight_.stopAwaiting(seq);
        pending_.push_front(
            {whole.address + std::uint32_t(half), whole.data + half, whole.size - half});
        const std::uint8_t first = enter(Kind::Plain, {whole.address, whole.data, half}, 0);
        ++link_.stats().resends;
        ++link_.stats().splits;
        transmitOnce(first);
        return;
    }
    if (entry.sends >= settings_.maxSends && entry.kind == Kind::Erase)
        throw LinkError("The unit did not answer erase.");
    if (entry.sends >= settings_.maxSends)
        throw LinkError("The unit kept losing data: the transfer was given up after " +
                        std::to_string(settings_.maxSends) + " tries of one block.");
    if (entry.sends > 0)
        ++link_.stats().resends;
    transmitOnce(seq);
}

void DataStream::transmitOnce(std::uint8_t seq) {
    Entry& entry = inFlight_.at(seq);
    entry.lastOrder = ++sends_;
    if (++entry.sends == 1)
        entry.firstOrder = entry.lastOrder;
    PayloadWriter writer;
    writer.u32(entry.block.address);
    if (entry.kind == Kind::Erase)
        writer.u32(std::uint32_t(entry.block.size));
    else
        writer.bytes(entry.block.data, entry.block.size);
    const Command command = entry.kind == Kind::Erase ? Command::Erase : command_;
    if (entry.kind == Kind::Erase)
        ++link_.stats().erasesSent;
    const Clock::time_point sent = Clock::now();
    sentNow(entry, link_.send(std::uint8_t(command), seq, writer.take()), sent);
    if (entry.kind == Kind::Erase && entry.sends > 1)
        redoAfterErase(entry);
}

void DataStream::sentNow(Entry& entry, std::size_t lineBytes, Clock::time_point sent) {
    entry.lineBytes = lineBytes;
    entry.lastLineEnd = link_.stats().bytesSent;
    if (entry.sends == 1)
        entry.firstLineEnd = entry.lastLineEnd;
    entry.arrivesAt = timer_.sent(lineBytes, sent);
}

void DataStream::probe() {
    const std::uint8_t seq = link_.nextSeq();
    Entry& entry = inFlight_.add(seq, Kind::Probe, {0, nullptr, 0}, 0);
    entry.awaited = false;
    entry.sends = 1;
    entry.firstOrder = entry.lastOrder = ++sends_;
    const Clock::time_point sent = Clock::now();
    sentNow(entry, link_.send(std::uint8_t(Command::Ping), seq, {}), sent);
}

void DataStream::lose(std::uint8_t seq) {
    if (inFlight_.at(seq).kind == Kind::Deflated)
        restartStream(seq);
    else
        transmit(seq);
}

void DataStream::losePassed(std::uint64_t order) {
    // The first compressed one takes the compressed ones after it along.
    for (const std::uint8_t seq : inFlight_.passed(order)) {
        const Entry* entry = inFlight_.find(seq);
        if (entry != nullptr && entry->awaited)
            lose(seq);
    }
}

void DataStream::restartStream(std::uint8_t seq) {
    const Entry lost = inFlight_.at(seq);
    // Frames compressed after it were compressed against bytes the unit
    // never inflated: they go again too, from a new stream that starts at
    // the lost frame's first byte.
    deflate_->lost(lost.block.address, lost.budget);
    ++link_.stats().streamRestarts;
    std::vector<Block> again;
    for (const std::uint8_t later : inFlight_.awaitedSince(lost.firstOrder, Kind::Deflated)) {
        again.push_back(inFlight_.at(later).block);
        inFlight_.stopAwaiting(later);
    }
    requeue(std::move(again));
}

void DataStream::take(const Frame& frame) {
    const Entry* entry = inFlight_.find(frame.seq);
    if (entry == nullptr)
        return;
    const Command sent = entry->kind == Kind::Erase      ? Command::Erase
                         : entry->kind == Kind::Deflated ? Command::DataZ
                         : entry->kind == Kind::Probe    ? Command::Ping
                                                         : command_;
    if (frame.type == kNakType && entry->awaited) {
        ++link_.stats().naksReceived;
        lose(frame.seq);
    } else if (frame.type == replyType(sent) && entry->awaited) {
        acknowledge(frame.seq, frame);
    } else if (frame.type == replyType(sent)) {
        // A frame no longer awaited (or a probe): the unit is past it and
        // every frame before it.
        const Entry passed = *entry;
        const Clock::time_point now = Clock::now();
        timer_.answered(now, link_.stats().bytesSent - passed.firstLineEnd);
        pullBackArrivals(passed, now);
        inFlight_.remove(frame.seq);
        losePassed(passed.firstOrder);
    }
}

void DataStream::acknowledge(std::uint8_t seq, const Frame& frame) {
    const Entry entry = inFlight_.at(seq);
    PayloadReader reader(frame.payload);
    Status status;
    try {
        status = Status(reader.u8());
        if (entry.kind != Kind::Erase &&
            (reader.u32() != entry.block.address || reader.u16() != entry.block.size))
            return;
    } catch (const ProtocolError&) {
        return; // a malformed answer counts as lost; the frame goes again
    }
    const Clock::time_point now = Clock::now();
    // The unit's time for this frame alone: from its arrival, or from the
    // answer before it if the unit was still busy then; per KiB of its work.
    // Only of a frame sent once: an answer to one of two sends tells nothing.
    if (status == Status::Ok && entry.sends == 1 && entry.kind != Kind::Erase)
        timer_.measured(std::chrono::duration_cast<Clock::duration>(
            std::max<Clock::duration>(now - std::max(entry.arrivesAt, timer_.lastAnswer()), {}) /
            workKiB(entry)));
    // The answer may be to any of its sends: the unit is past the first.
    timer_.answered(now, link_.stats().bytesSent - entry.firstLineEnd);
    pullBackArrivals(entry, now);
    // A compressed frame sent before it never arrived whole, or this one did
    // not inflate: the stream goes back to the first of them.
    if (status == Status::StreamBroken && entry.kind == Kind::Deflated) {
        losePassed(entry.firstOrder);
        const Entry* still = inFlight_.find(seq);
        if (still != nullptr && still->awaited)
            lose(seq);
        return;
    }
    // Data that met bytes not yet erased went in before its erase, which
    // was lost: the erase goes again (an answer tells that the frames sent
    // before it were lost), and this data after it.
    if (status == Status::NotErased && entry.kind != Kind::Erase &&
        erases_->unanswered(entry.block.address, entry.block.size)) {
        inFlight_.remove(seq);
        requeue({entry.block});
        losePassed(entry.firstOrder);
        return;
    }
    if (status != Status::Ok && entry.kind == Kind::Erase)
        throw LinkError(std::string("The unit failed to erase the flash: ") + statusText(status) +
                        ".");
    if (status != Status::Ok)
        throw LinkError(std::string("The unit failed to write ") +
                        (command_ == Command::RamData ? "driver data" : "data") + ": " +
                        statusText(status) + ".");
    inFlight_.remove(seq);
    if (entry.kind == Kind::Erase) {
        erases_->answered(entry.block.address);
        unconfirmed_.erase(std::remove_if(unconfirmed_.begin(), unconfirmed_.end(),
                                          [this](const Block& block) {
                                              return !erases_->unanswered(block.address,
                                                                          block.size);
                                          }),
                           unconfirmed_.end());
    } else {
        done_ += entry.block.size;
        if (erases_->unanswered(entry.block.address, entry.block.size))
            unconfirmed_.push_back(entry.block);
        if (entry.kind == Kind::Deflated)
            deflate_->delivered(entry.block.address);
        if (*progress_)
            (*progress_)(done_, total_);
    }
    // The unit handles frames in line order: one sent before this one and
    // still unanswered was lost on the way.
    losePassed(entry.firstOrder);
}

void DataStream::pullBackArrivals(const Entry& answered, Clock::time_point now) {
    for (const auto& [seq, entry] : inFlight_.all()) {
        if (entry->lastLineEnd > answered.firstLineEnd)
            entry->arrivesAt = timer_.pulledBack(entry->arrivesAt,
                                                 entry->lastLineEnd - answered.firstLineEnd, now);
    }
}

double DataStream::workKiB(const Entry& entry) {
    return std::max(1.0, double(entry.block.size) / 1024);
}

DataStream::Clock::duration DataStream::workOf(const Entry& entry) const {
    switch (entry.kind) {
    case Kind::Erase:
        return std::chrono::milliseconds(
            std::uint64_t(entry.block.size / std::max<std::uint32_t>(unit_.sectorSize, 1)) *
            sectorEraseMs(unit_));
    case Kind::Probe:
        return {};
    default:
        return timer_.programTime(workKiB(entry));
    }
}

DataStream::Clock::time_point DataStream::deadlineOf(std::uint8_t seq) const {
    const Entry& frame = inFlight_.at(seq);
    Clock::time_point done = timer_.lastAnswer();
    Clock::duration work{};
    for (const auto& [queued, entry] : inFlight_.queue()) {
        done = std::max(done, entry->arrivesAt) + workOf(*entry);
        work += workOf(*entry);
        if (queued == seq)
            break;
    }
    return std::max(done + timer_.margin(work, workKiB(frame), true), frame.notBefore);
}

DataStream::Clock::duration DataStream::longestWait() const {
    Clock::duration longest{};
    for (const auto& [seq, entry] : inFlight_.queue()) {
        const Clock::duration work = workOf(*entry);
        longest = std::max(longest, work + timer_.margin(work, workKiB(*entry), false));
    }
    return longest;
}

DataStream::Clock::time_point DataStream::nextWake() const {
    const Clock::time_point silence = timer_.silenceEnds(longestWait());
    const std::optional<std::uint8_t> oldest = inFlight_.oldestAwaited();
    return oldest ? std::min(silence, deadlineOf(*oldest)) : silence;
}

LineQuietError DataStream::quietError(bool pcHeldUp) const {
    return LineQuietError("The unit stopped answering during the transfer (" +
                              std::to_string(done_) + " of " + std::to_string(total_) +
                              " bytes acknowledged).",
                          pcHeldUp);
}

void DataStream::checkOldest() {
    const std::optional<std::uint8_t> oldest = inFlight_.oldestAwaited();
    if (!oldest)
        return;
    const Clock::time_point now = Clock::now();
    // Nothing at all from the unit for the silence limit beyond the longest
    // its work allows between two answers ends the transfer.
    if (timer_.silent(now, longestWait()))
        throw quietError(false);
    if (now < deadlineOf(*oldest))
        return;
    ++link_.stats().timeouts;
    timer_.timedOut();
    Entry& entry = inFlight_.at(*oldest);
    entry.notBefore = now + timer_.margin(workOf(entry), workKiB(entry), true);
    // An overdue erase is not sent again, which would erase again what the
    // unit may still be erasing: a probe behind it tells whether it was
    // lost. Nor is a frame before any answer was measured: the unit may only
    // be slower than assumed, still working on it and the frames behind it
    // (sent again, they would be programmed twice). Any other frame goes
    // again; its answer tells which of the others were lost.
    if (entry.kind != Kind::Erase && !timer_.hasMeasured())
        timer_.slowerThanAssumed();
    if (entry.kind == Kind::Erase || !timer_.hasMeasured())
        probe();
    else
        lose(*oldest);
}

} // namespace qvlink
