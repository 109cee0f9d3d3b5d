#pragma once

#include "link/deflate_stream.h"
#include "link/flash_plan.h"
#include "link/frame_link.h"
#include "link/image.h"
#include "link/protocol.h"
#include "link/round_trip_timer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qvlink {

struct LinkSettings;

// Acknowledged bytes so far and the total to send.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// One transfer of data frames (Data, DataZ or RamData) with a window in
// flight, and the erases of the sectors they go into.
//
// The unit handles frames in line order and answers each when its work is
// done. So each erase goes just before the data of its sectors, which
// follows at once without waiting for its answer; and the PC keeps in
// flight no more than the unit can program within the time-out: a window
// of plain blocks' worth of bytes to program, or a window of the largest
// compressed frames the unit takes (the bytes a compressed frame inflates
// to count, not its line bytes). The time-out runs for the oldest frame in
// flight only, from its arrival at the unit (the line rate tells when) or
// from the last answer, so a frame that is merely late behind others is
// not sent again while answers still come; its length comes from the
// unit's measured time per KiB of work.
class DataStream {
public:
    DataStream(FrameLink& link, const UnitInfo& unit, const LinkSettings& settings,
               Command command);
    ~DataStream();

    // Sends the segments; the erase ranges go ahead of the data in them:
    // no byte goes into a sector before its erase, and an erase that goes
    // again takes the data sent into its sectors before it along.
    void run(const std::vector<Segment>& segments, const std::vector<SectorRange>& erase,
             const Progress& progress);

private:
    using Clock = FrameLink::Clock;
    struct Block {
        std::uint32_t address;
        const std::uint8_t* data;
        std::size_t size;
    };
    enum class Kind { Plain, Deflated, Erase };
    struct InFlight {
        Kind kind;
        Block block;                 // the data bytes; an erase: its range, no data
        Clock::time_point arrivesAt; // its last sent byte at the unit, by the line rate
        int sends;
        std::uint64_t order;   // position in the sequence of all transmissions
        std::size_t budget;    // a compressed frame: the deflate budget it was cut to
        std::size_t lineBytes; // of its last transmission
        bool measurable;       // sent once: its answer time counts
    };
    struct ErasePiece {
        std::uint32_t address;
        std::uint32_t length;
        bool sent = false;
        bool done = false;
    };

    void fill();
    void sendErasesAhead();
    // Bytes from `address` that may go now: up to the first sector whose
    // erase has not gone out yet.
    std::size_t erasedAhead(std::uint32_t address) const;
    // True while an erase of a sector the block touches is unanswered.
    bool awaitsErase(const Block& block) const;
    // An erase that went again wipes what the unit wrote into its sectors
    // before: the data frames into them sent earlier go again after it.
    void redoAfterErase(const InFlight& erase);
    // Puts blocks back among the pending ones, in address order.
    void requeue(std::vector<Block> blocks);
    bool roomFor(std::size_t work, std::size_t lineBytes, bool deflated) const;
    bool sendDeflated(std::size_t most);
    void sendPlain(std::size_t most);
    std::uint8_t enter(Kind kind, const Block& block, std::size_t budget);
    void transmit(std::uint8_t seq);
    void transmitOnce(std::uint8_t seq);
    void lose(std::uint8_t seq);
    void loseSentBefore(std::uint64_t order);
    void restartStream(std::uint8_t seq);
    void take(const Frame& frame);
    void acknowledge(std::uint8_t seq, const Frame& frame);
    void checkOldest();
    Clock::time_point oldestDeadline(std::uint8_t& seq) const;
    Clock::duration eraseTime(const Block& range) const;
    // The KiB to program that a measured time is divided by: at least one.
    static double workKiB(const InFlight& entry);
    // The time-out of a frame, from its arrival or the last answer, before
    // any doubling: the unit's time per KiB times its work, between a floor
    // and a ceiling, and an erase's time on top.
    Clock::duration timeoutOf(const InFlight& entry) const;
    // When bytes handed to the port at `sent` reach the unit, behind those
    // still on the line.
    Clock::time_point crossLine(std::size_t lineBytes, Clock::time_point sent);
    int lineMs(std::size_t bytes) const;

    FrameLink& link_;
    const UnitInfo& unit_;
    const LinkSettings& settings_;
    Command command_;
    const Progress* progress_ = nullptr;

    std::deque<Block> pending_; // in address order; split halves and bytes sent again go first
    std::vector<ErasePiece> erases_;
    std::size_t nextErase_ = 0;
    std::size_t blockSize_ = 0;
    std::size_t window_ = 0;
    std::size_t workLimit_ = 0;   // bytes to program in flight at most
    std::size_t windowBytes_ = 0; // line bytes in flight at most
    // The same with a compressed frame to send: a window of the largest.
    std::size_t deflatedWorkLimit_ = 0;
    std::size_t deflatedWindowBytes_ = 0;
    std::map<std::uint8_t, InFlight> inFlight_;
    // Acknowledged data in sectors whose erase is still unanswered: an erase
    // that goes again would wipe them.
    std::vector<Block> unconfirmed_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::uint64_t transmissions_ = 0;
    Clock::time_point lineFree_; // the line has carried every byte sent
    Clock::time_point lastHeard_;
    Clock::time_point lastAnswer_;
    int timeoutsUnheard_ = 0; // since the last frame from the unit
    RoundTripTimer timer_;
    int backoff_ = 1; // the time-out doubled by time-outs since the last measurement
    std::unique_ptr<DeflateStream> deflate_; // for a unit that inflates
    std::size_t maxInflated_ = 0;
    std::uint64_t plainUntil_ = 0; // bytes before this that did not shrink go plain
};

} // namespace qvlink
