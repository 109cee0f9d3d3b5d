#pragma once

#include "link/frame.h"
#include "link/image.h"
#include "link/protocol.h"
#include "link/transport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvlink {

struct LinkSettings {
    int baud = 115200;        // only used to size the time-outs
    std::size_t block = 1024; // data bytes per frame (the unit may ask for less)
    // Deflate bytes per compressed frame, for a unit that inflates (it may
    // ask for less); a frame lost on the way halves it, down to 128. 0: the
    // PC sends plain frames only.
    std::size_t deflatedBlock = 4096;
    int window = 8;            // frames in flight (the unit may ask for fewer)
    int maxSends = 8;          // sends of one frame before the job fails
    int helloTimeoutMs = 500;  // per try; four tries
    int silenceLimitMs = 5000; // no frame from the unit for this long fails a transfer
    // The longest one erase may take on the unit's side, such as a flash
    // driver's operation limit; 0 leaves the erase time-out to the timing the
    // unit announces in its greeting.
    int operationTimeoutMs = 0;
};

struct LinkStats {
    std::size_t framesSent = 0;
    std::size_t resends = 0;
    std::size_t splits = 0; // frames lost twice that went again as two halves
    std::size_t naksReceived = 0;
    std::size_t corruptReceived = 0;
    std::size_t bytesSent = 0;      // every byte put on the line
    std::size_t deflatedFrames = 0; // data frames that carried deflate bytes
    std::size_t deflatedBytes = 0;  // their deflate bytes
    std::size_t inflatedBytes = 0;  // the image bytes they stood for
    std::size_t streamRestarts = 0; // compressed frames lost: a new stream began there
};

// Acknowledged bytes so far and the total to send.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// The PC side of the link protocol over any byte transport. Every call
// either completes with the unit's acknowledgement or throws LinkError; no
// call waits without a bound. The greetings' sequence numbers run on across
// the clients of a process, so a late answer to an earlier client's
// greeting is never taken for the answer to this one's.
class LinkClient {
public:
    explicit LinkClient(ByteTransport& port, LinkSettings settings = {});

    UnitInfo hello(Target target);
    void erase(std::uint32_t address, std::uint32_t length);
    // Programs the segments into flash with a window of frames in flight.
    void write(const std::vector<Segment>& segments, const Progress& progress);
    // Throws LinkError unless the unit holds exactly these bytes' CRC-32.
    void verify(std::uint32_t address, std::uint32_t length, std::uint32_t expectedCrc);
    // The CRC-32 of each of `count` sectors from `address` (a sector start),
    // asked in requests of at most kMaxSectorCrcs sectors; only for a unit
    // that announced kFeatureSectorCrcs.
    std::vector<std::uint32_t> sectorCrcs(std::uint32_t address, std::size_t count);
    void finish();
    void ping();

    // The longest one erase may take on the unit's side (LinkSettings).
    void setOperationTimeout(int milliseconds) { settings_.operationTimeoutMs = milliseconds; }

    // Video processor: settings, flash driver load and start.
    void setParam(Param param, std::uint32_t value);
    void writeRam(const std::vector<Segment>& segments);
    std::string run(std::uint32_t address);

    const LinkStats& stats() const { return stats_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Answer {
        Frame frame;
        int sends; // how often the request went out
    };
    struct Stream;

    Answer request(Command command, const std::vector<std::uint8_t>& payload, int timeoutMs,
                   int sends);
    void send(std::uint8_t type, std::uint8_t seq, const std::vector<std::uint8_t>& payload);
    FrameDecoder::Event receive(Frame& frame, Clock::time_point deadline);
    int lineMs(std::size_t bytes) const;
    int eraseTimeoutMs(std::uint32_t length) const;

    // Data and RamData: a window of frames in flight, each acknowledged by seq.
    void stream(Command command, const std::vector<Segment>& segments, const Progress& progress);
    void fillWindow(Stream& stream);
    bool roomForFrame(const Stream& stream) const;
    // Sends the next bytes as a compressed frame; false when compressing
    // would not make them smaller.
    bool sendDeflated(Stream& stream);
    // A frame was lost on the way: a plain one goes again, a compressed one
    // takes the stream back to it.
    void lose(Stream& stream, std::uint8_t seq);
    // Frames sent before `order` and still unacknowledged were lost.
    void loseSentBefore(Stream& stream, std::uint64_t order);
    // Sends a frame again, or its halves when it was lost more than once.
    void transmit(Stream& stream, std::uint8_t seq);
    void transmitOnce(Stream& stream, std::uint8_t seq);
    // Drops the compressed frame and every compressed frame sent after it;
    // their bytes go again in a new stream.
    void restartStream(Stream& stream, std::uint8_t seq);
    void takeAnswer(Stream& stream, const Frame& frame);
    void acknowledge(Stream& stream, std::uint8_t seq, const Frame& frame);
    void resendOverdue(Stream& stream);

    ByteTransport& port_;
    LinkSettings settings_;
    FrameDecoder decoder_;
    UnitInfo unit_;
    LinkStats stats_;
    std::uint8_t nextSeq_ = 1; // of the requests after the greeting
};

// Throws LinkError naming `what` unless the reply's status is Ok.
Status replyStatus(const Frame& reply);

} // namespace qvlink
