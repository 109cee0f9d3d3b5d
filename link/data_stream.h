#pragma once

#include "link/deflate_stream.h"
#include "link/erase_schedule.h"
#include "link/flash_plan.h"
#include "link/frame_link.h"
#include "image/image.h"
#include "link/in_flight_table.h"
#include "link/protocol.h"
#include "link/retransmit_timer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qvlink {

struct LinkSettings;

// Nothing came from the unit for the silence limit during a write: the
// cable was pulled, the unit reset, or the PC was held up for so long that
// the unit went back to the base rate. Also thrown, before anything more is
// sent, when the PC itself was held up at a raised rate and then found the
// unit with nothing left to answer, if the write goes on after it
// (goesOnAfterQuiet): idle, the unit goes back to the base rate, or has
// gone back already.
class LineQuietError : public LinkError {
public:
    explicit LineQuietError(const std::string& what, bool pcHeldUp = false)
        : LinkError(what), pcHeldUp_(pcHeldUp) {}
    // The unit answered everything: it may still be at the raised rate for
    // up to its idle limit after its last answer.
    bool pcHeldUp() const { return pcHeldUp_; }

private:
    bool pcHeldUp_;
};

// Whether a write that the line's quiet cut short goes on by itself: a
// greeting finds the unit again and its sector CRC-32s tell where the write
// stopped. Not before the unit acknowledged anything of it, nor for the
// video processor, whose flash driver a greeting stops.
bool goesOnAfterQuiet(const UnitInfo& unit, std::size_t acknowledged);

// Acknowledged bytes so far and the total to send.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// One transfer of data frames (Data, DataZ or RamData) with a window in
// flight, and the erases of the sectors they go into.
//
// The unit handles frames in line order and answers each when its work is
// done. So each erase goes just before the first frame that reaches into
// its sectors, which follows at once without waiting for its answer (the
// erase schedule); the PC keeps a window of frames in flight, and knows
// all the work the unit still holds, also of frames it no longer awaits
// (the in-flight table); a frame is overdue once the unit has had the
// expected time for it and the work before it, plus a margin (the
// retransmit timer). The stream coordinates them: it sends, takes the
// answers, and sends again what a later answer, a NAK or a time-out shows
// lost.
class DataStream {
public:
    // `lineRate` is the rate in force on both ends.
    DataStream(FrameLink& link, const UnitInfo& unit, const LinkSettings& settings, Command command,
               std::uint32_t lineRate);
    ~DataStream();

    // Sends the segments; the erase ranges go ahead of the data in them:
    // no byte goes into a sector before its erase, and an erase that goes
    // again takes the data sent into its sectors before it along.
    void run(const std::vector<Segment>& segments, const std::vector<SectorRange>& erase,
             const Progress& progress);

private:
    using Clock = FrameLink::Clock;
    using Block = InFlightTable::Block;
    using Kind = InFlightTable::Kind;
    using Entry = InFlightTable::Entry;

    void fill();
    // The erases that the next frame, reaching to `end`, needs.
    void sendErasesBefore(std::uint64_t end);
    // An erase that went again wipes what the unit wrote into its sectors
    // before: the data frames into them sent earlier go again after it.
    void redoAfterErase(const Entry& erase);
    // Puts blocks back among the pending ones, in address order.
    void requeue(std::vector<Block> blocks);
    bool roomFor(std::size_t work, std::size_t lineBytes, bool deflated) const;
    bool sendDeflated(std::size_t most);
    void sendPlain(std::size_t most);
    std::uint8_t enter(Kind kind, const Block& block, std::size_t budget);
    void transmit(std::uint8_t seq);
    void transmitOnce(std::uint8_t seq);
    // Records a send of `lineBytes` that began at `sent`.
    void sentNow(Entry& entry, std::size_t lineBytes, Clock::time_point sent);
    // A Ping behind an overdue erase: its answer tells whether the unit is
    // past the erase, without erasing again.
    void probe();
    void lose(std::uint8_t seq);
    void losePassed(std::uint64_t order);
    void restartStream(std::uint8_t seq);
    void take(const Frame& frame);
    void acknowledge(std::uint8_t seq, const Frame& frame);
    // The unit is past the frame `answered`: the estimated arrivals of the
    // frames sent after it come no later than their line time from now.
    void pullBackArrivals(const Entry& answered, Clock::time_point now);
    void checkOldest();
    LineQuietError quietError(bool pcHeldUp) const;
    // When the unit should have answered the awaited frame `seq`: its work
    // and the work queued before it, after the last answer.
    Clock::time_point deadlineOf(std::uint8_t seq) const;
    Clock::time_point nextWake() const;
    // The longest the unit may take between two answers with the work it holds.
    Clock::duration longestWait() const;
    Clock::duration workOf(const Entry& entry) const;
    static double workKiB(const Entry& entry);

    FrameLink& link_;
    const UnitInfo& unit_;
    const LinkSettings& settings_;
    Command command_;
    // At a raised rate the unit goes back to the base rate once it has been
    // idle for its limit: a PC held up that long may find it there.
    bool unitMayGoBack_;
    const Progress* progress_ = nullptr;

    std::deque<Block> pending_; // in address order; split halves and bytes sent again go first
    std::unique_ptr<EraseSchedule> erases_;
    InFlightTable inFlight_;
    RetransmitTimer timer_;
    std::size_t blockSize_ = 0;
    std::size_t window_ = 0;
    std::size_t workLimit_ = 0;   // bytes to program in flight at most
    std::size_t windowBytes_ = 0; // line bytes in flight at most
    // The same with a compressed frame to send: a window of the largest.
    std::size_t deflatedWorkLimit_ = 0;
    std::size_t deflatedWindowBytes_ = 0;
    // Acknowledged data in sectors whose erase is still unanswered: an erase
    // that goes again would wipe them.
    std::vector<Block> unconfirmed_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::uint64_t sends_ = 0;
    std::unique_ptr<DeflateStream> deflate_; // for a unit that inflates
    std::size_t maxInflated_ = 0;
    std::uint64_t plainUntil_ = 0; // bytes before this that did not shrink go plain
};

} // namespace qvlink
