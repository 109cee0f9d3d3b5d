// Raising the line rate for a session, and going back to the base rate on
// any doubt.
//
// The unit goes back to the base rate on its own once it has been idle at
// a raised rate without a sound frame for a while: kRateProbationMs until a
// request other than SetRate and RateCheck confirms the rate, then
// kRateIdleLimitMs. So the PC never needs the raised line to take the unit
// back; it only waits long enough, taking nothing from the line.
#include "link/link_client.h"

#include <algorithm>
#include <functional>

namespace qvlink {

namespace {

using Clock = FrameLink::Clock;

// The answer to SetRate is short: a lost one is soon known.
constexpr int kSetRateWaitMs = 300;
constexpr int kSetRateSends = 2;
// The known bytes and a Ping cross the line in milliseconds at any raised
// rate; all their sends fall inside the unit's probation.
constexpr int kProofWaitMs = 200;
constexpr int kRateCheckSends = 2;
constexpr int kConfirmSends = 2;
// Beyond the unit's limit, before the PC counts on the base rate.
constexpr std::chrono::milliseconds kRevertMargin(250);
// The PC goes on at a raised rate only while the unit has surely not
// gone back: this long after the last frame either way.
constexpr std::chrono::milliseconds kRateHold(kRateIdleLimitMs - 300);

} // namespace

LinkClient::~LinkClient() {
    if (rate_ == kBaseRate)
        return;
    try {
        waitForBaseRate(lastExchange() + std::chrono::milliseconds(kRateIdleLimitMs) +
                        kRevertMargin);
        link_.port().setLineRate(kBaseRate);
    } catch (...) {
        // The port failed: the unit goes back all the same, nobody is waiting.
    }
}

void LinkClient::setPortRate(std::uint32_t rate) {
    if (!link_.port().setLineRate(rate))
        throw LinkError("The port cannot be set to " + std::to_string(rate) + " baud.");
    rate_ = rate;
}

void LinkClient::raiseRate() {
    if (rate_ != kBaseRate || rateGivenUp_ || !unit_.can(kFeatureRates))
        return;
    std::vector<std::uint32_t> rates;
    for (const std::uint32_t rate : unit_.rates) {
        if (rate > kBaseRate && rate <= settings_.fastestRate)
            rates.push_back(rate);
    }
    std::sort(rates.begin(), rates.end(), std::greater<std::uint32_t>());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    for (const std::uint32_t rate : rates) {
        // The unit is asked only for a rate the port takes; the line is
        // quiet meanwhile.
        const bool portTakesIt = link_.port().setLineRate(rate);
        setPortRate(kBaseRate);
        if (portTakesIt && switchTo(rate))
            return;
    }
}

bool LinkClient::switchTo(std::uint32_t rate) {
    Answer answer{Frame(), 0};
    try {
        answer = request(Command::SetRate, PayloadWriter().u32(rate).take(), kSetRateWaitMs,
                         kSetRateSends);
    } catch (const LinkError&) {
        // The unit may have switched and its answer been lost.
        backToBaseRate(std::chrono::milliseconds(kRateProbationMs));
        return true;
    }
    if (replyStatus(answer.frame) != Status::Ok)
        return false;
    // The unit switches once its answer has left; the line is quiet now.
    if (!link_.port().setLineRate(rate)) {
        backToBaseRate(std::chrono::milliseconds(kRateProbationMs));
        return true;
    }
    rate_ = rate;
    if (!rateHolds()) {
        backToBaseRate(std::chrono::milliseconds(kRateProbationMs));
        return true;
    }
    // A Ping confirms the rate on the unit's side; without its answer the
    // unit may hold the rate for its whole idle limit.
    try {
        requireOk(request(Command::Ping, {}, kProofWaitMs, kConfirmSends).frame, "to answer");
    } catch (const LinkError&) {
        backToBaseRate(std::chrono::milliseconds(kRateIdleLimitMs));
    }
    return true;
}

bool LinkClient::rateHolds() {
    const std::vector<std::uint8_t> known = rateCheckBytes();
    try {
        const Answer answer = request(Command::RateCheck, known, kProofWaitMs, kRateCheckSends);
        const std::vector<std::uint8_t>& echo = answer.frame.payload;
        return replyStatus(answer.frame) == Status::Ok && echo.size() == known.size() + 1 &&
               std::equal(known.begin(), known.end(), echo.begin() + 1);
    } catch (const LinkError&) {
        return false;
    }
}

void LinkClient::backToBaseRate(std::chrono::milliseconds unitLimit) {
    rateGivenUp_ = true;
    ++link_.stats().rateFallbacks;
    setPortRate(kBaseRate);
    waitForBaseRate(Clock::now() + unitLimit + kRevertMargin);
    ping();
}

void LinkClient::waitForBaseRate(Clock::time_point until) {
    // What comes meanwhile was sent at the other rate.
    Frame ignored;
    while (link_.receive(ignored, until) != FrameDecoder::Event::None) {
    }
}

Clock::time_point LinkClient::lastExchange() const {
    return std::max(link_.lastHeard(), link_.lastSent());
}

void LinkClient::holdRate() {
    if (rate_ == kBaseRate || Clock::now() - lastExchange() < kRateHold)
        return;
    // Every request before was answered: the unit has been idle since the
    // last frame either way, and goes back to the base rate at its idle
    // limit; so does the PC, and a write raises the rate again.
    const Clock::time_point idleSince = lastExchange();
    setPortRate(kBaseRate);
    waitForBaseRate(idleSince + std::chrono::milliseconds(kRateIdleLimitMs) + kRevertMargin);
}

void LinkClient::holdRateForResend() {
    if (rate_ == kBaseRate || Clock::now() - lastExchange() < kRateHold)
        return;
    // The unit may have become idle only just now, its answer lost.
    setPortRate(kBaseRate);
    waitForBaseRate(Clock::now() + std::chrono::milliseconds(kRateIdleLimitMs) + kRevertMargin);
}

} // namespace qvlink
