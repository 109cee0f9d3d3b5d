#pragma once

#include "link/frame.h"
#include "link/frame_inflater.h"
#include "link/protocol.h"
#include "tools/unitsim/flash_store.h"
#include "tools/unitsim/options.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The receiver's side of the link: the download-mode loader of the DSP and
// MCU targets, the video processor with its flash driver, and the answer to
// the response test. Bytes in, answers out; the line is someone else's job.
// The unit takes frames into its buffer as they arrive and works through
// them in line order: each answer leaves once the flash work of its
// request (and of every request before it) is done.
class Unit {
public:
    struct Answer {
        std::chrono::microseconds work; // flash time the request takes before this answer
        std::vector<std::uint8_t> bytes;
        // The line rate the unit switches to once this answer has left (0: none).
        std::uint32_t switchTo = 0;
    };

    // The flash files are written through `writer`.
    Unit(const SimOptions& options, FileWriter& writer);

    // Handles bytes that came over the line and appends the answers to `out`.
    void receive(const std::uint8_t* data, std::size_t size, std::vector<Answer>& out);
    // The erase time of one sector of a target, as announced.
    long eraseMs(qvlink::Target target) const;

    // Targets that had a session in this run, with their flash.
    const std::map<qvlink::Target, std::unique_ptr<FlashStore>>& flashes() const {
        return flashes_;
    }
    std::size_t framesRejected() const { return framesRejected_; }
    std::size_t responseTests() const { return responseTests_; }
    // Sound frames received so far, and those of them that were neither
    // SetRate nor RateCheck.
    std::uint64_t framesHeard() const { return framesHeard_; }
    std::uint64_t requestsHeard() const { return requestsHeard_; }
    // True once something a report shows has changed; cleared by the call.
    bool takeChanged();

private:
    using Payload = std::vector<std::uint8_t>;

    void handle(const qvlink::Frame& frame, std::vector<Answer>& out);
    // True when the byte completes the response test outside any frame.
    bool completesResponseTest(std::uint8_t byte);
    Payload hello(qvlink::PayloadReader& request);
    Payload erase(qvlink::PayloadReader& request);
    Payload program(qvlink::PayloadReader& request, bool ram);
    Payload programDeflated(qvlink::PayloadReader& request);
    // Programs flash bytes of a data frame in the session's flash.
    qvlink::Status programFlash(std::uint32_t address, const std::uint8_t* data,
                                std::size_t length);
    Payload verify(qvlink::PayloadReader& request);
    Payload sectorCrcs(qvlink::PayloadReader& request);
    Payload finish(std::uint8_t seq);
    Payload setParam(qvlink::PayloadReader& request);
    Payload run(qvlink::PayloadReader& request);
    Payload setRate(qvlink::PayloadReader& request);
    FlashStore& flash(qvlink::Target target);
    // The flash a flash command works on, or the status that refuses it.
    std::optional<qvlink::Status> flashRefusal() const;

    std::string flashDir_;
    std::set<qvlink::Target> refused_;
    std::uint32_t flashBase_;
    long eraseMs_;          // below 0: by sector size
    double programRate_;    // bytes per second; 0: no time
    std::uint8_t features_; // the abilities announced and served (qvlink::UnitFeature)
    std::vector<std::uint32_t> rates_;
    RateChange rateChange_;
    std::uint32_t switchTo_ = 0; // of the request being handled
    std::uint64_t framesHeard_ = 0;
    std::uint64_t requestsHeard_ = 0;
    // Compressed data frames: one stream across frames, reset by a greeting.
    qvlink::FrameInflater inflater_;
    std::set<std::pair<std::uint8_t, long>> droppedAnswers_;
    std::map<std::uint8_t, long> requestCounts_;
    std::chrono::microseconds work_{0}; // of the request being handled
    // The seq of the Finish that closed the last session: the same Finish
    // sent again (its answer was lost) is answered Ok once more.
    std::optional<std::uint8_t> finishedSeq_;
    qvlink::FrameDecoder decoder_;
    // The last bytes received, for the response test.
    std::uint8_t recent_[5] = {};
    std::optional<qvlink::Target> session_;
    FileWriter& writer_;
    std::map<qvlink::Target, std::unique_ptr<FlashStore>> flashes_;
    std::size_t framesRejected_ = 0;
    std::size_t responseTests_ = 0;
    bool changed_ = true;

    // Video processor state.
    std::uint32_t ramBase_ = 0;
    std::vector<std::uint8_t> ram_;
    bool driverRunning_ = false;
};
