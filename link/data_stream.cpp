#include "link/data_stream.h"

#include "link/link_client.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <string>

namespace qvlink {

namespace {

// A frame goes out this often whole; after that its halves go instead,
// down to frames of this many bytes.
constexpr int kSendsBeforeSplit = 2;
constexpr std::size_t kSmallestSplit = 128;
// A unit silent for the silence limit fails the transfer once this many
// time-outs have passed without a frame from it: the oldest frame (or its
// halves) has then gone out three times, which rides out two faults.
constexpr int kTimeoutsBeforeSilence = 2;
// Address and length before the bytes of a plain data frame.
constexpr std::size_t kDataHeaderBytes = 4;
// The erases of sectors ahead of the data: in pieces of at least this many
// bytes (whole sectors), each sent once the next data byte is this many
// pieces before it. The unit works in line order, so an erase needs only to
// go before the data of its sectors; sent earlier, it would hold up the
// answers to the data before it.
constexpr std::uint32_t kErasePiece = 16 * 1024;
constexpr std::size_t kErasePiecesAhead = 1;
// The time-out of the oldest frame in flight lies between these.
constexpr std::chrono::milliseconds kShortestTimeout(300);
constexpr std::chrono::milliseconds kLongestTimeout(8000);
// Each time-out doubles the time-out, up to this many times, until an
// answer is measured again.
constexpr int kMostBackoff = 4;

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

DataStream::DataStream(FrameLink& link, const UnitInfo& unit, const LinkSettings& settings,
                       Command command)
    : link_(link), unit_(unit), settings_(settings), command_(command), timer_(kShortestTimeout) {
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
    // Before any answer is measured: a full window across the line and back,
    // twice over.
    const auto initial =
        std::chrono::milliseconds(2 * lineMs(std::max(windowBytes_, deflatedWindowBytes_)) + 400);
    timer_ = RoundTripTimer(std::max<RoundTripTimer::Duration>(initial, kShortestTimeout));
}

DataStream::~DataStream() = default;

int DataStream::lineMs(std::size_t bytes) const {
    if (settings_.baud <= 0)
        return 0;
    return int(std::uint64_t(bytes) * 10000 / std::uint64_t(settings_.baud));
}

DataStream::Clock::time_point DataStream::crossLine(std::size_t lineBytes, Clock::time_point sent) {
    const std::uint64_t micros =
        settings_.baud > 0 ? std::uint64_t(lineBytes) * 10000000 / std::uint64_t(settings_.baud)
                           : 0;
    lineFree_ = std::max(lineFree_, sent) + std::chrono::microseconds(micros);
    return lineFree_;
}

DataStream::Clock::duration DataStream::eraseTime(const Block& range) const {
    const std::uint64_t sectors = range.size / std::max<std::uint32_t>(unit_.sectorSize, 1);
    return std::chrono::milliseconds(sectors * sectorEraseMs(unit_));
}

void DataStream::run(const std::vector<Segment>& segments, const std::vector<SectorRange>& erase,
                     const Progress& progress) {
    progress_ = &progress;
    for (const Segment& segment : segments) {
        if (!segment.data.empty())
            pending_.push_back({segment.address, segment.data.data(), segment.data.size()});
        total_ += segment.data.size();
    }
    const std::uint32_t sector = std::max<std::uint32_t>(unit_.sectorSize, 1);
    const std::uint32_t piece = std::max(sector, (kErasePiece + sector - 1) / sector * sector);
    for (const SectorRange& range : erase) {
        for (std::uint64_t at = range.first; at < std::uint64_t(range.first) + range.second;
             at += piece) {
            const std::uint64_t end =
                std::min<std::uint64_t>(at + piece, std::uint64_t(range.first) + range.second);
            erases_.push_back({std::uint32_t(at), std::uint32_t(end - at)});
        }
    }

    lineFree_ = lastHeard_ = lastAnswer_ = Clock::now();
    if (progress)
        progress(0, total_);
    while (!pending_.empty() || !inFlight_.empty() || nextErase_ < erases_.size()) {
        fill();
        std::uint8_t oldest = 0;
        const Clock::time_point deadline = oldestDeadline(oldest);
        Frame frame;
        const FrameDecoder::Event event = link_.receive(frame, deadline);
        if (event != FrameDecoder::Event::None) {
            lastHeard_ = Clock::now();
            timeoutsUnheard_ = 0;
        }
        if (event == FrameDecoder::Event::Frame)
            take(frame);
        checkOldest();
    }
}

void DataStream::fill() {
    for (;;) {
        sendErasesAhead();
        if (pending_.empty())
            return;
        const std::size_t most =
            std::min(erasedAhead(pending_.front().address), pending_.front().size);
        if (most == 0)
            return; // waiting for the unit to confirm an erase
        if (deflate_ && pending_.front().address >= plainUntil_) {
            // Room for the largest frame this can be: a compressed frame is
            // never longer on the line than a plain frame of its budget.
            if (!roomFor(std::min(most, maxInflated_),
                         frameLineBytes(kDeflatedHeaderBytes + deflate_->budget()), true))
                return;
            if (sendDeflated(most))
                continue;
        }
        if (!roomFor(std::min(most, blockSize_), frameLineBytes(kDataHeaderBytes + blockSize_),
                     false))
            return;
        sendPlain(most);
    }
}

void DataStream::sendErasesAhead() {
    // With no data left to send, the erases left (of sectors past the data)
    // all go.
    const bool dataLeft = !pending_.empty();
    const std::uint64_t front = dataLeft ? pending_.front().address : 0;
    while (nextErase_ < erases_.size()) {
        ErasePiece& piece = erases_[nextErase_];
        const std::uint64_t ahead = std::uint64_t(piece.length) * kErasePiecesAhead;
        if (dataLeft && piece.address > front + ahead)
            return;
        piece.sent = true;
        ++nextErase_;
        transmit(enter(Kind::Erase, {piece.address, nullptr, piece.length}, 0));
    }
}

std::size_t DataStream::erasedAhead(std::uint32_t address) const {
    for (const ErasePiece& piece : erases_) {
        if (piece.sent || std::uint64_t(piece.address) + piece.length <= address)
            continue;
        return piece.address <= address ? 0 : piece.address - address;
    }
    return std::numeric_limits<std::size_t>::max();
}

bool DataStream::awaitsErase(const Block& block) const {
    return std::any_of(erases_.begin(), erases_.end(), [&block](const ErasePiece& piece) {
        return !piece.done && overlap(block, piece.address, piece.length);
    });
}

void DataStream::redoAfterErase(const InFlight& erase) {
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
    for (auto item = inFlight_.begin(); item != inFlight_.end();) {
        if (item->second.kind != Kind::Erase && item->second.order < erase.order &&
            inside(item->second.block)) {
            again.push_back(item->second.block);
            item = inFlight_.erase(item);
        } else {
            ++item;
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
    std::size_t frames = 0;
    std::size_t workInFlight = 0;
    std::size_t bytesInFlight = 0;
    for (const auto& item : inFlight_) {
        if (item.second.kind == Kind::Erase)
            continue;
        ++frames;
        workInFlight += item.second.block.size;
        bytesInFlight += item.second.lineBytes;
    }
    if (frames == 0)
        return true;
    // Plain frames keep to a window of plain frames, also among compressed
    // ones: bytes that do not shrink are not queued deeper than plain ones.
    return frames < window_ &&
           workInFlight + work <= (deflated ? deflatedWorkLimit_ : workLimit_) &&
           bytesInFlight + lineBytes <= (deflated ? deflatedWindowBytes_ : windowBytes_);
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
    InFlight& entry = inFlight_.at(seq);
    entry.sends = 1;
    const Clock::time_point sent = Clock::now();
    entry.lineBytes = link_.send(std::uint8_t(Command::DataZ), seq, piece.payload);
    entry.arrivesAt = crossLine(entry.lineBytes, sent);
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
    inFlight_[seq] = InFlight{kind,   block,          Clock::now(),       0, ++transmissions_,
                              budget, std::size_t(0), kind != Kind::Erase};
    return seq;
}

void DataStream::transmit(std::uint8_t seq) {
    InFlight& entry = inFlight_.at(seq);
    // A long frame lost twice is likely to be lost again on a noisy line:
    // its halves go instead, each under a seq of its own, and the second
    // waits for room in the window.
    if (entry.kind == Kind::Plain && entry.sends >= kSendsBeforeSplit &&
        entry.block.size >= 2 * kSmallestSplit) {
        const Block whole = entry.block;
        const std::size_t half = whole.size / 2;
        inFlight_.erase(seq);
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
    InFlight& entry = inFlight_.at(seq);
    if (++entry.sends > 1)
        entry.measurable = false;
    entry.order = ++transmissions_;
    PayloadWriter writer;
    writer.u32(entry.block.address);
    if (entry.kind == Kind::Erase)
        writer.u32(std::uint32_t(entry.block.size));
    else
        writer.bytes(entry.block.data, entry.block.size);
    const Command command = entry.kind == Kind::Erase ? Command::Erase : command_;
    const Clock::time_point sent = Clock::now();
    entry.lineBytes = link_.send(std::uint8_t(command), seq, writer.take());
    entry.arrivesAt = crossLine(entry.lineBytes, sent);
    if (entry.kind == Kind::Erase && entry.sends > 1)
        redoAfterErase(entry);
}

void DataStream::lose(std::uint8_t seq) {
    if (inFlight_.at(seq).kind == Kind::Deflated)
        restartStream(seq);
    else
        transmit(seq);
}

void DataStream::loseSentBefore(std::uint64_t order) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> lost;
    for (const auto& item : inFlight_) {
        if (item.second.order < order)
            lost.emplace_back(item.second.order, item.first);
    }
    std::sort(lost.begin(), lost.end());
    // The first compressed one takes the compressed ones after it along.
    for (const auto& item : lost) {
        if (inFlight_.count(item.second))
            lose(item.second);
    }
}

void DataStream::restartStream(std::uint8_t seq) {
    const InFlight lost = inFlight_.at(seq);
    // Frames sent after it were compressed against bytes the unit never
    // inflated: they go again too, from a new stream that starts at the lost
    // frame's first byte.
    deflate_->lost(lost.block.address, lost.budget);
    ++link_.stats().streamRestarts;
    std::vector<Block> again;
    for (auto item = inFlight_.begin(); item != inFlight_.end();) {
        if (item->second.kind == Kind::Deflated && item->second.order >= lost.order) {
            again.push_back(item->second.block);
            item = inFlight_.erase(item);
        } else {
            ++item;
        }
    }
    requeue(std::move(again));
}

void DataStream::take(const Frame& frame) {
    const auto found = inFlight_.find(frame.seq);
    if (found == inFlight_.end())
        return;
    const Kind kind = found->second.kind;
    const Command sent = kind == Kind::Erase      ? Command::Erase
                         : kind == Kind::Deflated ? Command::DataZ
                                                  : command_;
    if (frame.type == kNakType) {
        ++link_.stats().naksReceived;
        lose(frame.seq);
    } else if (frame.type == replyType(sent)) {
        acknowledge(frame.seq, frame);
    }
}

void DataStream::acknowledge(std::uint8_t seq, const Frame& frame) {
    const InFlight entry = inFlight_.at(seq);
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
    // A compressed frame sent before it never arrived whole, or this one did
    // not inflate: the stream goes back to the first of them.
    if (status == Status::StreamBroken && entry.kind == Kind::Deflated) {
        loseSentBefore(entry.order + 1);
        return;
    }
    // Data that met bytes not yet erased went in before its erase, which
    // was lost: the erase goes again (an answer tells that the frames sent
    // before it were lost), and this data after it.
    if (status == Status::NotErased && entry.kind != Kind::Erase && awaitsErase(entry.block)) {
        inFlight_.erase(seq);
        requeue({entry.block});
        loseSentBefore(entry.order);
        return;
    }
    if (status != Status::Ok && entry.kind == Kind::Erase)
        throw LinkError(std::string("The unit failed to erase the flash: ") + statusText(status) +
                        ".");
    if (status != Status::Ok)
        throw LinkError(std::string("The unit failed to write ") +
                        (command_ == Command::RamData ? "driver data" : "data") + ": " +
                        statusText(status) + ".");
    const Clock::time_point now = Clock::now();
    // The unit's time for this frame alone: from its arrival, or from the
    // answer before it if the unit was still busy then; per KiB of its work.
    if (entry.measurable) {
        backoff_ = 1;
        timer_.measured(std::chrono::duration_cast<RoundTripTimer::Duration>(
            std::max<Clock::duration>(now - std::max(entry.arrivesAt, lastAnswer_), {}) /
            workKiB(entry)));
    }
    lastAnswer_ = now;
    inFlight_.erase(seq);
    if (entry.kind == Kind::Erase) {
        for (ErasePiece& piece : erases_) {
            if (piece.address == entry.block.address)
                piece.done = true;
        }
        unconfirmed_.erase(
            std::remove_if(unconfirmed_.begin(), unconfirmed_.end(),
                           [this](const Block& block) { return !awaitsErase(block); }),
            unconfirmed_.end());
    } else {
        done_ += entry.block.size;
        if (awaitsErase(entry.block))
            unconfirmed_.push_back(entry.block);
        if (entry.kind == Kind::Deflated)
            deflate_->delivered(entry.block.address);
        if (*progress_)
            (*progress_)(done_, total_);
    }
    // The unit handles frames in line order: one sent before this one and
    // still unanswered was lost on the way.
    loseSentBefore(entry.order);
}

DataStream::Clock::time_point DataStream::oldestDeadline(std::uint8_t& seq) const {
    const InFlight* oldest = nullptr;
    for (const auto& item : inFlight_) {
        if (oldest == nullptr || item.second.order < oldest->order) {
            oldest = &item.second;
            seq = item.first;
        }
    }
    const Clock::time_point now = Clock::now();
    if (oldest == nullptr)
        return now + std::chrono::milliseconds(settings_.silenceLimitMs);
    return std::max(oldest->arrivesAt, lastAnswer_) + backoff_ * timeoutOf(*oldest);
}

double DataStream::workKiB(const InFlight& entry) {
    return entry.kind == Kind::Erase ? 1.0 : std::max(1.0, double(entry.block.size) / 1024);
}

DataStream::Clock::duration DataStream::timeoutOf(const InFlight& entry) const {
    Clock::duration wait = timer_.timeout();
    if (timer_.hasMeasured())
        wait = std::clamp<Clock::duration>(
            std::chrono::duration_cast<Clock::duration>(timer_.timeout() * workKiB(entry)),
            kShortestTimeout, kLongestTimeout);
    if (entry.kind == Kind::Erase)
        wait += eraseTime(entry.block);
    return wait;
}

void DataStream::checkOldest() {
    std::uint8_t seq = 0;
    const Clock::time_point deadline = oldestDeadline(seq);
    const Clock::time_point now = Clock::now();
    if (inFlight_.empty() || now < deadline)
        return;
    // Nothing at all from the unit for this long ends the transfer.
    const InFlight& oldest = inFlight_.at(seq);
    const Clock::duration silence = std::max<Clock::duration>(
        std::chrono::milliseconds(settings_.silenceLimitMs), 2 * timeoutOf(oldest));
    // The oldest frame has had its sends that ride out two faults.
    const bool silent = now - lastHeard_ >= silence && timeoutsUnheard_ >= kTimeoutsBeforeSilence;
    if (silent)
        throw LinkError("The unit stopped answering during the transfer (" + std::to_string(done_) +
                        " of " + std::to_string(total_) + " bytes acknowledged).");
    ++link_.stats().timeouts;
    ++timeoutsUnheard_;
    backoff_ = std::min(2 * backoff_, kMostBackoff);
    // The oldest goes again; its answer tells which of the others were lost.
    lose(seq);
}

} // namespace qvlink
