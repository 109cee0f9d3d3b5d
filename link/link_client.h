#pragma once

#include "link/data_stream.h"
#include "link/flash_plan.h"
#include "link/frame_link.h"
#include "image/image.h"
#include "link/protocol.h"
#include "serial/transport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvlink {

struct LinkSettings {
    int baud = 115200; // only used to size the time-outs; 0: no limit at any rate
    // The fastest line rate the PC asks a unit that lists rates for, before
    // a write; kBaseRate keeps the line at the base rate.
    std::uint32_t fastestRate = 921600;
    std::size_t block = 1024; // data bytes per frame (the unit may ask for less)
    // Deflate bytes per compressed frame, for a unit that inflates (it may
    // ask for less); a frame lost on the way halves it, down to 128 (or the
    // unit's largest block). 0: the PC sends plain frames only.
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

// The PC side of the link protocol over any byte transport. Every call
// either completes with the unit's acknowledgement or throws LinkError; no
// call waits without a bound. The greetings' sequence numbers run on across
// the clients of a process, so a late answer to an earlier client's
// greeting is never taken for the answer to this one's.
class LinkClient {
public:
    explicit LinkClient(ByteTransport& port, LinkSettings settings = {});
    // A session left at a raised rate (a failure, or no Finish) ends only
    // once the unit has surely gone back to the base rate, so that the next
    // greeting reaches it.
    ~LinkClient();
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;

    UnitInfo hello(Target target);
    // A new session after a write that the line's silence cut short: the
    // greeting at kBaseRate, where a unit that heard nothing sound for the
    // silence limit has gone back. `mayStillBeRaised`: the unit answered
    // everything just before (a PC held up), and may go back only at its
    // idle limit after its last answer; an unanswered greeting then goes
    // again once that has passed.
    UnitInfo greetAgain(Target target, bool mayStillBeRaised);
    void erase(std::uint32_t address, std::uint32_t length);
    // Programs the segments into flash with a window of frames in flight.
    // The sectors of `erase` are erased on the way, each ahead of the data
    // that goes into it. Raises the line rate first where the port and the
    // unit can (raiseRate) and there is enough to send to repay it.
    void write(const std::vector<Segment>& segments, const Progress& progress,
               const std::vector<SectorRange>& erase = {});
    // Throws LinkError unless the unit holds exactly these bytes' CRC-32.
    void verify(std::uint32_t address, std::uint32_t length, std::uint32_t expectedCrc);
    // The CRC-32 of each of `count` sectors from `address` (a sector start),
    // asked in requests of at most kMaxSectorCrcs sectors; only for a unit
    // that announced kFeatureSectorCrcs.
    std::vector<std::uint32_t> sectorCrcs(std::uint32_t address, std::size_t count);
    void finish();
    void ping();

    // Switches the line to the fastest rate that the port takes, the unit
    // lists and the settings allow, and proves it with an exchange of known
    // bytes; on any doubt the PC asks the unit at both rates and goes on at
    // the one where it answers and the line is proven. A raise that ends at
    // kBaseRate is tried once more; after two the line stays there for this
    // client. Does nothing at a raised rate, or for a unit that lists none.
    // Throws LinkError only when the unit answers at neither rate.
    void raiseRate();
    // The line rate in force, and the one the last write ran at.
    std::uint32_t lineRate() const { return rate_; }
    std::uint32_t writeRate() const { return writeRate_; }

    // The longest one erase may take on the unit's side (LinkSettings).
    void setOperationTimeout(int milliseconds) { settings_.operationTimeoutMs = milliseconds; }

    // Video processor: settings, flash driver load and start.
    void setParam(Param param, std::uint32_t value);
    void writeRam(const std::vector<Segment>& segments);
    std::string run(std::uint32_t address);

    const LinkStats& stats() const { return link_.stats(); }

private:
    struct Answer {
        Frame frame;
        int sends; // how often the request went out
    };

    // One request, sent up to `sends` times until its answer comes.
    Answer request(Command command, const std::vector<std::uint8_t>& payload, int timeoutMs,
                   int sends);
    Answer exchange(Command command, std::uint8_t seq, const std::vector<std::uint8_t>& payload,
                    int timeoutMs, int sends);
    // A request without payload under `seq`, sent by turns at the rate in
    // force and at the other of kBaseRate and `raised`: the first send
    // awaited `firstWaitMs`, each other a short turn, for `windowMs` more.
    // The port is left at the rate of the answer.
    Answer askAtBothRates(Command command, std::uint8_t seq, std::uint32_t raised, int firstWaitMs,
                          int windowMs);
    // Takes frames until the answer to `command` under `seq` comes (true),
    // or until `deadline`, or a NAK or a damaged answer asks for a resend.
    bool awaitAnswer(Command command, std::uint8_t seq, FrameLink::Clock::time_point deadline,
                     Frame& answer);
    int eraseTimeoutMs(std::uint32_t length) const;
    // The settings of a write at the rate in force.
    LinkSettings writeSettings() const;
    enum class Switch {
        Raised,  // both ends at the rate, the line proven
        Refused, // the unit will not take the rate; both ends at kBaseRate
        Failed,  // a doubt that ended at kBaseRate, the line proven there
    };
    static bool worthRaising(std::size_t bytes);
    // Asks the unit for `rate` and proves it.
    Switch switchTo(std::uint32_t rate);
    // The rate is in doubt: finds the one the unit answers at and proves it.
    Switch settle(std::uint32_t rate);
    bool rateHolds();
    // A Ping at the rate in force, which confirms a raised rate on the unit's side.
    bool confirmed();
    // Both ends go back to kBaseRate for this client: the port at once, the
    // unit once it has been idle for `unitLimit`; a Ping proves the line.
    void backToBaseRate(std::chrono::milliseconds unitLimit);
    // Before a request: at a raised rate after a pause long enough that the
    // idle unit may be going back to kBaseRate, both go back.
    void holdRate();
    // The same before a request goes again: the unit may have been busy
    // until just now.
    void holdRateForResend();
    FrameLink::Clock::time_point lastExchange() const;
    // Waits until `until`, taking nothing from the line.
    void waitForBaseRate(FrameLink::Clock::time_point until);
    void setPortRate(std::uint32_t rate);

    FrameLink link_;
    LinkSettings settings_;
    UnitInfo unit_;
    std::uint32_t rate_ = kBaseRate;
    std::uint32_t writeRate_ = kBaseRate;
    int failedRaises_ = 0; // raises that ended at the base rate
};

// The status an answer carries; throws LinkError for an empty answer.
Status replyStatus(const Frame& reply);
// Throws LinkError, saying that the unit failed `what`, unless the answer is Ok.
void requireOk(const Frame& reply, const char* what);

} // namespace qvlink
