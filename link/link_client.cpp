#include "link/link_client.h"

#include <algorithm>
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
    case Command::Verify:
        return "verify";
    case Command::Finish:
        return "finish";
    case Command::Ping:
        return "ping";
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

struct Block {
    std::uint32_t address;
    const std::uint8_t* data;
    std::size_t size;
};

std::vector<Block> splitIntoBlocks(const std::vector<Segment>& segments, std::size_t blockSize) {
    std::vector<Block> blocks;
    for (const Segment& segment : segments) {
        for (std::size_t offset = 0; offset < segment.data.size(); offset += blockSize) {
            const std::size_t size = std::min(blockSize, segment.data.size() - offset);
            blocks.push_back(
                {segment.address + std::uint32_t(offset), segment.data.data() + offset, size});
        }
    }
    return blocks;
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

Frame LinkClient::request(Command command, const std::vector<std::uint8_t>& payload, int timeoutMs,
                          int sends) {
    const std::uint8_t seq = nextSeq_++;
    Frame frame;
    for (int attempt = 0; attempt < sends; ++attempt) {
        if (attempt > 0)
            ++stats_.resends;
        send(std::uint8_t(command), seq, payload);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        FrameDecoder::Event event;
        while ((event = receive(frame, deadline)) != FrameDecoder::Event::None) {
            if (event != FrameDecoder::Event::Frame || frame.seq != seq)
                continue;
            if (frame.type == replyType(command)) {
                replyStatus(frame);
                return frame;
            }
            if (frame.type == kNakType) {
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
        reply = request(Command::Hello, payload, settings_.helloTimeoutMs, 4);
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

void LinkClient::erase(std::uint32_t address, std::uint32_t length) {
    const int sectors = int(length / std::max<std::uint32_t>(unit_.sectorSize, 1)) + 1;
    const Frame reply = request(Command::Erase, PayloadWriter().u32(address).u32(length).take(),
                                2000 + 25 * sectors, 3);
    requireOk(reply, "to erase the flash");
}

void LinkClient::verify(std::uint32_t address, std::uint32_t length, std::uint32_t expectedCrc) {
    const Frame reply =
        request(Command::Verify, PayloadWriter().u32(address).u32(length).u32(expectedCrc).take(),
                2000 + int(length / 1024), 3);
    const Status status = replyStatus(reply);
    if (status == Status::Mismatch)
        throw LinkError("Verification failed: the unit's flash differs from the image.");
    requireOk(reply, "to verify the flash");
}

void LinkClient::finish() {
    requireOk(request(Command::Finish, {}, 1000, 3), "to close the session");
}

void LinkClient::ping() {
    requireOk(request(Command::Ping, {}, 1000, 3), "to answer");
}

void LinkClient::setParam(Param param, std::uint32_t value) {
    const Frame reply = request(
        Command::SetParam, PayloadWriter().u16(std::uint16_t(param)).u32(value).take(), 1000, 3);
    requireOk(reply, "to take a setting");
}

std::string LinkClient::run(std::uint32_t address) {
    const Frame reply = request(Command::Run, PayloadWriter().u32(address).take(), 2000, 3);
    requireOk(reply, "to start the flash driver");
    return std::string(reply.payload.begin() + 1, reply.payload.end());
}

void LinkClient::write(const std::vector<Segment>& segments, const Progress& progress) {
    stream(Command::Data, segments, progress);
}

void LinkClient::writeRam(const std::vector<Segment>& segments) {
    stream(Command::RamData, segments, Progress());
}

void LinkClient::stream(Command command, const std::vector<Segment>& segments,
                        const Progress& progress) {
    const std::size_t blockSize =
        std::max<std::size_t>(1, std::min<std::size_t>(settings_.block, unit_.maxBlock));
    const std::size_t window =
        std::size_t(std::max(1, std::min<int>(settings_.window, unit_.window)));
    const std::vector<Block> blocks = splitIntoBlocks(segments, blockSize);
    std::size_t total = 0;
    for (const Block& block : blocks)
        total += block.size;

    // Long enough for a full window to cross the line and its acknowledgements
    // to come back, twice over.
    const auto resendAfter =
        std::chrono::milliseconds(2 * lineMs(window * (blockSize + kFrameOverhead + 16)) + 400);
    const auto silenceLimit = std::chrono::milliseconds(settings_.silenceLimitMs);

    struct InFlight {
        std::size_t block;
        Clock::time_point sentAt;
        int sends;
        std::uint64_t order; // position in the sequence of all transmissions
    };
    std::map<std::uint8_t, InFlight> inFlight;
    std::size_t next = 0;
    std::size_t done = 0;
    std::uint64_t transmissions = 0;
    auto lastHeard = Clock::now();

    auto transmit = [&](std::uint8_t seq, InFlight& entry) {
        const Block& block = blocks[entry.block];
        if (entry.sends >= settings_.maxSends)
            throw LinkError("The unit kept losing data: the transfer was given up after " +
                            std::to_string(settings_.maxSends) + " tries of one block.");
        if (entry.sends > 0)
            ++stats_.resends;
        ++entry.sends;
        entry.sentAt = Clock::now();
        entry.order = ++transmissions;
        PayloadWriter writer;
        writer.u32(block.address).bytes(block.data, block.size);
        send(std::uint8_t(command), seq, writer.take());
    };

    if (progress)
        progress(0, total);
    while (next < blocks.size() || !inFlight.empty()) {
        while (inFlight.size() < window && next < blocks.size()) {
            const std::uint8_t seq = nextSeq_++;
            InFlight& entry = inFlight[seq] = InFlight{next++, Clock::now(), 0, 0};
            transmit(seq, entry);
        }
        auto deadline = lastHeard + silenceLimit;
        for (const auto& item : inFlight)
            deadline = std::min(deadline, item.second.sentAt + resendAfter);

        Frame frame;
        const FrameDecoder::Event event = receive(frame, deadline);
        if (event != FrameDecoder::Event::None)
            lastHeard = Clock::now();
        if (event == FrameDecoder::Event::Frame) {
            const auto found = inFlight.find(frame.seq);
            if (found != inFlight.end() && frame.type == kNakType) {
                ++stats_.naksReceived;
                transmit(found->first, found->second);
            } else if (found != inFlight.end() && frame.type == replyType(command)) {
                const Block& block = blocks[found->second.block];
                PayloadReader reader(frame.payload);
                try {
                    const Status status = Status(reader.u8());
                    const std::uint32_t address = reader.u32();
                    const std::uint16_t length = reader.u16();
                    if (address == block.address && length == block.size) {
                        if (status != Status::Ok)
                            throw LinkError(std::string("The unit failed to write ") +
                                            commandName(command) + ": " + statusText(status) + ".");
                        const std::uint64_t order = found->second.order;
                        inFlight.erase(found);
                        done += block.size;
                        if (progress)
                            progress(done, total);
                        // The unit handles frames in line order: a block sent before
                        // this one and still unacknowledged was lost on the way.
                        for (auto& item : inFlight) {
                            if (item.second.order < order)
                                transmit(item.first, item.second);
                        }
                    }
                } catch (const ProtocolError&) {
                    // A malformed acknowledgement counts as lost; the block is sent again.
                }
            }
        }

        const auto now = Clock::now();
        if (now - lastHeard >= silenceLimit)
            throw LinkError("The unit stopped answering during the transfer (" +
                            std::to_string(done) + " of " + std::to_string(total) +
                            " bytes acknowledged).");
        for (auto& item : inFlight) {
            if (now - item.second.sentAt >= resendAfter)
                transmit(item.first, item.second);
        }
    }
}

} // namespace qvlink
