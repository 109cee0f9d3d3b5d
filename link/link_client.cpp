#include "link/link_client.h"

#include "link/frame_deflater.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <deque>
#include <map>

namespace qvlink {

namespace {

const char* commandName(Command command) {
    switch (command) {
    case Command::Hello:
        return "the greeting";
    case Command::Erase:
        return "erase";
    case Command::Data:
        return "data";
    case Command::DataZ:
        return "compressed data";
    case Command::Verify:
        return "verify";
    case Command::Finish:
        return "finish";
    case Command::Ping:
        return "ping";
    case Command::SectorCrcs:
        return "the sector checksums";
    case Command::SetParam:
        return "a setting";
    case Command::RamData:
        return "driver data";
    case Command::Run:
        return "driver start";
    }
    return "a request";
}

std::uint8_t replyType(Command command) {
    return std::uint8_t(command) | kReplyFlag;
}

// A frame goes out this often whole; after that its halves go instead,
// down to frames of this many bytes.
constexpr int kSendsBeforeSplit = 2;
constexpr std::size_t kSmallestSplit = 128;

struct Block {
    std::uint32_t address;
    const std::uint8_t* data;
    std::size_t size;
};

// The first `most` bytes of the first block, taken off it.
Block takeFront(std::deque<Block>& blocks, std::size_t most) {
    Block& front = blocks.front();
    const Block taken{front.address, front.data, std::min(most, front.size)};
    front = {front.address + std::uint32_t(taken.size), front.data + taken.size,
             front.size - taken.size};
    if (front.size == 0)
        blocks.pop_front();
    return taken;
}

// Puts a block back in front, joined to the first block when it ends where
// that one begins.
void putBack(std::deque<Block>& blocks, const Block& block) {
    if (!blocks.empty() && block.address + block.size == blocks.front().address &&
        block.data + block.size == blocks.front().data) {
        blocks.front() = {block.address, block.data, block.size + blocks.front().size};
        return;
    }
    blocks.push_front(block);
}

bool inflates(const UnitInfo& unit) {
    return unit.can(kFeatureInflate) && unit.inflateWindowBits >= 9 &&
           unit.inflateWindowBits <= 15 && unit.maxInflated > 0;
}

// Address and length before the bytes of a plain data frame.
constexpr std::size_t kDataHeaderBytes = 4;
// A compressed frame that keeps arriving whole this often doubles the
// deflate budget again, up to the largest.
constexpr int kFitsBeforeGrowth = 4;

// The sequence number of the next greeting of this process: one counter
// for all clients, so no greeting takes the answer to an earlier one.
std::uint8_t nextGreeting() {
    static std::atomic<unsigned> next{0};
    return std::uint8_t(next.fetch_add(1));
}

} // namespace

Status replyStatus(const Frame& reply) {
    if (reply.payload.empty())
        throw LinkError("The unit sent an empty answer.");
    return Status(reply.payload[0]);
}

LinkClient::LinkClient(ByteTransport& port, LinkSettings settings)
    : port_(port), settings_(settings) {}

int LinkClient::lineMs(std::size_t bytes) const {
    if (settings_.baud <= 0)
        return 0;
    return int(std::uint64_t(bytes) * 10000 / std::uint64_t(settings_.baud));
}

void LinkClient::send(std::uint8_t type, std::uint8_t seq,
                      const std::vector<std::uint8_t>& payload) {
    const std::vector<std::uint8_t> bytes = encodeFrame(type, seq, payload.data(), payload.size());
    port_.write(bytes.data(), bytes.size());
    ++stats_.framesSent;
    stats_.bytesSent += bytes.size();
}

FrameDecoder::Event LinkClient::receive(Frame& frame, Clock::time_point deadline) {
    std::uint8_t buffer[4096];
    for (;;) {
        const FrameDecoder::Event event = decoder_.next(frame);
        if (event == FrameDecoder::Event::Corrupt)
            ++stats_.corruptReceived;
        if (event != FrameDecoder::Event::None)
            return event;
        const auto now = Clock::now();
        if (now >= deadline)
            return FrameDecoder::Event::None;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        const std::size_t got =
            port_.read(buffer, sizeof buffer, int(std::min<long long>(left, 1000)));
        decoder_.feed(buffer, got);
    }
}

LinkClient::Answer LinkClient::request(Command command, const std::vector<std::uint8_t>& payload,
                                       int timeoutMs, int sends) {
    const std::uint8_t seq = command == Command::Hello ? nextGreeting() : nextSeq_++;
    Answer answer{Frame(), 0};
    while (answer.sends < sends) {
        if (answer.sends > 0)
            ++stats_.resends;
        ++answer.sends;
        send(std::uint8_t(command), seq, payload);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        FrameDecoder::Event event;
        while ((event = receive(answer.frame, deadline)) != FrameDecoder::Event::None) {
            // Answers to requests of others, or to earlier requests, are not ours.
            if (event != FrameDecoder::Event::Frame || answer.frame.seq != seq)
                continue;
            if (answer.frame.type == replyType(command)) {
                replyStatus(answer.frame);
                return answer;
            }
            if (answer.frame.type == kNakType) {
                ++stats_.naksReceived;
                break;
            }
        }
    }
    throw LinkError(std::string("The unit did not answer ") + commandName(command) + ".");
}

UnitInfo LinkClient::hello(Target target) {
    const std::vector<std::uint8_t> payload =
        PayloadWriter().bytes(kHelloMagic, 4).u8(kProtocolVersion).u8(std::uint8_t(target)).take();
    Frame reply;
    try {
        reply = request(Command::Hello, payload, settings_.helloTimeoutMs, 4).frame;
    } catch (const LinkError&) {
        throw LinkError("The unit does not answer. Check the cable, the port and that the "
                        "unit is in download mode.");
    }
    PayloadReader reader(reply.payload);
    const Status status = Status(reader.u8());
    if (status == Status::Refused)
        throw LinkError(std::string("The unit refused to load the ") + targetName(target) + ".");
    if (status != Status::Ok)
        throw LinkError(std::string("The unit rejected the greeting: ") + statusText(status) + ".");
    try {
        unit_ = decodeUnitInfo(reader);
    } catch (const ProtocolError&) {
        throw LinkError("The unit's greeting is malformed.");
    }
    if (unit_.target != target)
        throw LinkError("The unit answered for a different target.");
    if (unit_.maxBlock == 0 || unit_.window == 0 || unit_.sectorSize == 0)
        throw LinkError("The unit's greeting is malformed.");
    return unit_;
}

namespace {

void requireOk(const Frame& reply, const char* what) {
    const Status status = replyStatus(reply);
    if (status != Status::Ok)
        throw LinkError(std::string("The unit failed ") + what + ": " + statusText(status) + ".");
}

} // namespace

int LinkClient::eraseTimeoutMs(std::uint32_t length) const {
    const std::uint64_t sectors = length / std::max<std::uint32_t>(unit_.sectorSize, 1) + 1;
    // Units that do not tell their timing get what small sectors need.
    const std::uint64_t perSector = unit_.sectorEraseMs.value_or(25);
    std::uint64_t timeout = 2000 + sectors * perSector;
    if (settings_.operationTimeoutMs > 0)
        timeout =
            std::max<std::uint64_t>(timeout, 2000 + std::uint64_t(settings_.operationTimeoutMs));
    return int(std::min<std::uint64_t>(timeout, INT_MAX));
}

void LinkClient::erase(std::uint32_t address, std::uint32_t length) {
    const Frame reply = request(Command::Erase, PayloadWriter().u32(address).u32(length).take(),
                                eraseTimeoutMs(length), 3)
                            .frame;
    requireOk(reply, "to erase the flash");
}

void LinkClient::verify(std::uint32_t address, std::uint32_t length, std::uint32_t expectedCrc) {
    const Frame reply =
        request(Command::Verify, PayloadWriter().u32(address).u32(length).u32(expectedCrc).take(),
                2000 + int(length / 1024), 3)
            .frame;
    const Status status = replyStatus(reply);
    if (status == Status::Mismatch)
        throw LinkError("Verification failed: the unit's flash differs from the image.");
    requireOk(reply, "to verify the flash");
}

std::vector<std::uint32_t> LinkClient::sectorCrcs(std::uint32_t address, std::size_t count) {
    std::vector<std::uint32_t> crcs;
    while (crcs.size() < count) {
        const std::uint16_t batch =
            std::uint16_t(std::min<std::size_t>(count - crcs.size(), kMaxSectorCrcs));
        const std::uint64_t length = std::uint64_t(batch) * unit_.sectorSize;
        const Frame reply =
            request(Command::SectorCrcs, PayloadWriter().u32(address).u16(batch).take(),
                    2000 + int(std::min<std::uint64_t>(length / 1024, INT_MAX - 2000)), 3)
                .frame;
        requireOk(reply, "to tell its sector checksums");
        if (reply.payload.size() != 1 + 4 * std::size_t(batch))
            throw LinkError("The unit's sector checksums are malformed.");
        PayloadReader reader(reply.payload.data() + 1, reply.payload.size() - 1);
        for (std::uint16_t i = 0; i < batch; ++i)
            crcs.push_back(reader.u32());
        address += std::uint32_t(length);
    }
    return crcs;
}

void LinkClient::finish() {
    const Answer answer = request(Command::Finish, {}, 1000, 3);
    // The answer to an earlier send was lost: that send closed the session.
    if (answer.sends > 1 && replyStatus(answer.frame) == Status::NoSession)
        return;
    requireOk(answer.frame, "to close the session");
}

void LinkClient::ping() {
    requireOk(request(Command::Ping, {}, 1000, 3).frame, "to answer");
}

void LinkClient::setParam(Param param, std::uint32_t value) {
    const Frame reply =
        request(Command::SetParam, PayloadWriter().u16(std::uint16_t(param)).u32(value).take(),
                1000, 3)
            .frame;
    requireOk(reply, "to take a setting");
}

std::string LinkClient::run(std::uint32_t address) {
    const Frame reply = request(Command::Run, PayloadWriter().u32(address).take(), 2000, 3).frame;
    requireOk(reply, "to start the flash driver");
    return std::string(reply.payload.begin() + 1, reply.payload.end());
}

void LinkClient::write(const std::vector<Segment>& segments, const Progress& progress) {
    stream(Command::Data, segments, progress);
}

void LinkClient::writeRam(const std::vector<Segment>& segments) {
    stream(Command::RamData, segments, Progress());
}

struct LinkClient::Stream {
    struct InFlight {
        Block block;
        Clock::time_point sentAt;
        int sends;
        std::uint64_t order; // position in the sequence of all transmissions
        // A compressed frame: the deflate budget it was cut to; 0 for plain.
        std::size_t deflateBudget = 0;
        std::size_t lineBytes = 0; // of its last transmission
    };

    Stream(Command kind, const Progress& report) : command(kind), progress(report) {}

    Command command;
    const Progress& progress;
    std::deque<Block> pending; // in address order; split halves and bytes sent again go first
    std::size_t blockSize = 0;
    std::size_t window = 0;
    // Line bytes in flight at most: a window of plain frames. Compressed
    // frames are longer, so fewer of them are in flight.
    std::size_t windowBytes = 0;
    Clock::duration resendAfter{};
    std::map<std::uint8_t, InFlight> inFlight;
    std::size_t done = 0;
    std::size_t total = 0;
    std::uint64_t transmissions = 0;
    Clock::time_point lastHeard = Clock::now();

    // Compressed frames, for a unit that inflates (no deflater otherwise).
    std::unique_ptr<FrameDeflater> deflater;
    std::size_t maxInflated = 0;
    std::size_t largestBudget = 0;
    std::size_t budget = 0;
    int fitsSinceLoss = 0;
    // Where the unit's stream left off once every compressed frame sent
    // arrives; none when the next compressed frame must start a new stream.
    std::optional<std::uint64_t> streamEnd;
    // Compressed frames lost at the smallest budget, by their first address.
    std::map<std::uint32_t, int> lossesAt;
};

void LinkClient::stream(Command command, const std::vector<Segment>& segments,
                        const Progress& progress) {
    Stream stream(command, progress);
    stream.blockSize =
        std::max<std::size_t>(1, std::min<std::size_t>(settings_.block, unit_.maxBlock));
    stream.window = std::size_t(std::max(1, std::min<int>(settings_.window, unit_.window)));
    for (const Segment& segment : segments) {
        if (!segment.data.empty())
            stream.pending.push_back({segment.address, segment.data.data(), segment.data.size()});
        stream.total += segment.data.size();
    }
    stream.windowBytes = stream.window * (kDataHeaderBytes + stream.blockSize + kFrameOverhead);
    std::size_t longestFrame = kDataHeaderBytes + stream.blockSize;
    if (command == Command::Data && settings_.deflatedBlock > 0 && inflates(unit_)) {
        stream.deflater = std::make_unique<FrameDeflater>(unit_.inflateWindowBits);
        stream.maxInflated = unit_.maxInflated;
        stream.largestBudget = std::max<std::size_t>(
            kSmallestSplit, std::min<std::size_t>(settings_.deflatedBlock, unit_.maxBlock));
        stream.budget = stream.largestBudget;
        longestFrame = std::max(longestFrame, kDeflatedHeaderBytes + stream.largestBudget);
    }
    // Long enough for a full window to cross the line and its acknowledgements
    // to come back, twice over.
    stream.resendAfter = std::chrono::milliseconds(
        2 * lineMs(std::max(stream.window * (stream.blockSize + kFrameOverhead + 16),
                            longestFrame + kFrameOverhead + 16)) +
        400);
    const auto silenceLimit = std::chrono::milliseconds(settings_.silenceLimitMs);

    if (progress)
        progress(0, stream.total);
    while (!stream.pending.empty() || !stream.inFlight.empty()) {
        fillWindow(stream);
        auto deadline = stream.lastHeard + silenceLimit;
        for (const auto& item : stream.inFlight)
            deadline = std::min(deadline, item.second.sentAt + stream.resendAfter);

        Frame frame;
        const FrameDecoder::Event event = receive(frame, deadline);
        if (event != FrameDecoder::Event::None)
            stream.lastHeard = Clock::now();
        if (event == FrameDecoder::Event::Frame)
            takeAnswer(stream, frame);
        if (Clock::now() - stream.lastHeard >= silenceLimit)
            throw LinkError("The unit stopped answering during the transfer (" +
                            std::to_string(stream.done) + " of " + std::to_string(stream.total) +
                            " bytes acknowledged).");
        resendOverdue(stream);
    }
}

void LinkClient::fillWindow(Stream& stream) {
    while (!stream.pending.empty() && roomForFrame(stream)) {
        if (stream.deflater && sendDeflated(stream))
            continue;
        const std::uint8_t seq = nextSeq_++;
        stream.inFlight[seq] =
            Stream::InFlight{takeFront(stream.pending, stream.blockSize), Clock::now(), 0, 0};
        transmit(stream, seq);
    }
}

bool LinkClient::roomForFrame(const Stream& stream) const {
    if (stream.inFlight.empty())
        return true;
    if (stream.inFlight.size() >= stream.window)
        return false;
    std::size_t bytes = kFrameOverhead + (stream.deflater ? kDeflatedHeaderBytes + stream.budget
                                                          : kDataHeaderBytes + stream.blockSize);
    for (const auto& item : stream.inFlight)
        bytes += item.second.lineBytes;
    return bytes <= stream.windowBytes;
}

bool LinkClient::sendDeflated(Stream& stream) {
    const Block& front = stream.pending.front();
    const bool newStream = stream.streamEnd != front.address;
    if (newStream)
        stream.deflater->restart();
    std::vector<std::uint8_t> deflated;
    const std::size_t taken = stream.deflater->deflate(
        front.data, std::min(front.size, stream.maxInflated), stream.budget, deflated);
    // Bytes that do not shrink go plain; the compressed frame after them
    // starts a new stream.
    if (kDeflatedHeaderBytes + deflated.size() >= kDataHeaderBytes + taken) {
        stream.streamEnd.reset();
        return false;
    }
    DeflatedFrame frame;
    frame.address = front.address;
    frame.flags = newStream ? kNewStream : 0;
    frame.length = std::uint16_t(taken);
    frame.deflated = deflated.data();
    frame.deflatedSize = deflated.size();
    stream.streamEnd = std::uint64_t(front.address) + taken;

    const std::uint8_t seq = nextSeq_++;
    const std::vector<std::uint8_t> payload = encodeDeflatedFrame(frame);
    stream.inFlight[seq] = Stream::InFlight{
        takeFront(stream.pending, taken), Clock::now(),  1,
        ++stream.transmissions,           stream.budget, payload.size() + kFrameOverhead};
    send(std::uint8_t(Command::DataZ), seq, payload);
    ++stats_.deflatedFrames;
    stats_.deflatedBytes += deflated.size();
    stats_.inflatedBytes += taken;
    return true;
}

void LinkClient::lose(Stream& stream, std::uint8_t seq) {
    if (stream.inFlight.at(seq).deflateBudget != 0)
        restartStream(stream, seq);
    else
        transmit(stream, seq);
}

void LinkClient::loseSentBefore(Stream& stream, std::uint64_t order) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> lost;
    for (const auto& item : stream.inFlight) {
        if (item.second.order < order)
            lost.emplace_back(item.second.order, item.first);
    }
    std::sort(lost.begin(), lost.end());
    // The first compressed one takes the compressed ones after it along.
    for (const auto& item : lost) {
        if (stream.inFlight.count(item.second))
            lose(stream, item.second);
    }
}

void LinkClient::transmit(Stream& stream, std::uint8_t seq) {
    Stream::InFlight& entry = stream.inFlight.at(seq);
    // A long frame lost twice is likely to be lost again on a noisy line:
    // its halves go instead, each under a seq of its own, and the second
    // waits for room in the window.
    if (entry.sends >= kSendsBeforeSplit && entry.block.size >= 2 * kSmallestSplit) {
        const Block whole = entry.block;
        const std::size_t half = whole.size / 2;
        stream.inFlight.erase(seq);
        stream.pending.push_front(
            {whole.address + std::uint32_t(half), whole.data + half, whole.size - half});
        const std::uint8_t first = nextSeq_++;
        stream.inFlight[first] = Stream::InFlight{{whole.address, whole.data, half}, {}, 0, 0};
        ++stats_.resends;
        ++stats_.splits;
        transmitOnce(stream, first);
        return;
    }
    if (entry.sends >= settings_.maxSends)
        throw LinkError("The unit kept losing data: the transfer was given up after " +
                        std::to_string(settings_.maxSends) + " tries of one block.");
    if (entry.sends > 0)
        ++stats_.resends;
    transmitOnce(stream, seq);
}

void LinkClient::transmitOnce(Stream& stream, std::uint8_t seq) {
    Stream::InFlight& entry = stream.inFlight.at(seq);
    ++entry.sends;
    entry.sentAt = Clock::now();
    entry.order = ++stream.transmissions;
    PayloadWriter writer;
    writer.u32(entry.block.address).bytes(entry.block.data, entry.block.size);
    const std::vector<std::uint8_t> payload = writer.take();
    entry.lineBytes = payload.size() + kFrameOverhead;
    send(std::uint8_t(stream.command), seq, payload);
}

void LinkClient::restartStream(Stream& stream, std::uint8_t seq) {
    const Stream::InFlight lost = stream.inFlight.at(seq);
    // Frames sent after it were compressed against bytes the unit never
    // inflated: they go again too, from a new stream that starts at the lost
    // frame's first byte. Each loss halves the frames' budget; a frame lost
    // this often even at the smallest one ends the transfer.
    if (lost.deflateBudget <= kSmallestSplit &&
        ++stream.lossesAt[lost.block.address] >= settings_.maxSends)
        throw LinkError("The unit kept losing data: the transfer was given up after " +
                        std::to_string(settings_.maxSends) + " tries of one block.");
    stream.budget = std::max(kSmallestSplit, std::min(stream.budget, lost.deflateBudget) / 2);
    stream.fitsSinceLoss = 0;
    stream.streamEnd.reset();
    ++stats_.streamRestarts;
    std::vector<Block> again;
    for (auto item = stream.inFlight.begin(); item != stream.inFlight.end();) {
        if (item->second.deflateBudget != 0 && item->second.order >= lost.order) {
            again.push_back(item->second.block);
            item = stream.inFlight.erase(item);
        } else {
            ++item;
        }
    }
    std::sort(again.begin(), again.end(),
              [](const Block& a, const Block& b) { return a.address > b.address; });
    for (const Block& block : again)
        putBack(stream.pending, block);
}

void LinkClient::takeAnswer(Stream& stream, const Frame& frame) {
    const auto found = stream.inFlight.find(frame.seq);
    if (found == stream.inFlight.end())
        return;
    const Command sent = found->second.deflateBudget != 0 ? Command::DataZ : stream.command;
    if (frame.type == kNakType) {
        ++stats_.naksReceived;
        lose(stream, frame.seq);
    } else if (frame.type == replyType(sent)) {
        acknowledge(stream, frame.seq, frame);
    }
}

void LinkClient::acknowledge(Stream& stream, std::uint8_t seq, const Frame& frame) {
    const Stream::InFlight entry = stream.inFlight.at(seq);
    const Block& block = entry.block;
    PayloadReader reader(frame.payload);
    Status status;
    try {
        status = Status(reader.u8());
        if (reader.u32() != block.address || reader.u16() != block.size)
            return;
    } catch (const ProtocolError&) {
        return; // a malformed acknowledgement counts as lost; the block goes again
    }
    // A compressed frame sent before it never arrived whole, or this one did
    // not inflate: the stream goes back to the first of them.
    if (status == Status::StreamBroken && entry.deflateBudget != 0) {
        loseSentBefore(stream, entry.order + 1);
        return;
    }
    if (status != Status::Ok)
        throw LinkError(std::string("The unit failed to write ") + commandName(stream.command) +
                        ": " + statusText(status) + ".");
    stream.inFlight.erase(seq);
    stream.done += block.size;
    if (entry.deflateBudget != 0) {
        stream.lossesAt.erase(block.address);
        if (++stream.fitsSinceLoss >= kFitsBeforeGrowth) {
            stream.budget = std::min(stream.largestBudget, stream.budget * 2);
            stream.fitsSinceLoss = 0;
        }
    }
    if (stream.progress)
        stream.progress(stream.done, stream.total);
    // The unit handles frames in line order: a block sent before this one
    // and still unacknowledged was lost on the way.
    loseSentBefore(stream, entry.order);
}

void LinkClient::resendOverdue(Stream& stream) {
    const auto now = Clock::now();
    std::uint64_t lastOverdue = 0;
    for (const auto& item : stream.inFlight) {
        if (now - item.second.sentAt >= stream.resendAfter)
            lastOverdue = std::max(lastOverdue, item.second.order + 1);
    }
    loseSentBefore(stream, lastOverdue);
}

} // namespace qvlink
