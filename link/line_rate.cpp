// Raising the line rate for a session, and finding the rate both ends hold
// on any doubt.
//
// The unit goes back to the base rate on its own once it has been idle at
// a raised rate without a sound frame for a while: kRateProbationMs until a
// request other than SetRate and RateCheck confirms the rate, then
// kRateIdleLimitMs. A unit that was held up handles what came meanwhile
// afterwards, and may switch, or begin its probation again, long after the
// PC gave its request up. So on a doubt the PC asks the unit at both rates
// until it answers at one, and goes on at the one that is proven.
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
// A raise that ends at the base rate is tried once more; after the second
// the client stays at the base rate.
constexpr int kRaiseTries = 2;
// Beyond the unit's limit, before the PC counts on the base rate.
constexpr std::chrono::milliseconds kRevertMargin(250);
constexpr std::chrono::milliseconds kRateHold(kRateHoldMs);
// A write of fewer bytes goes at the base rate: the switch, and what a
// fault at the raised rate may cost, would take longer than the raise saves.
constexpr std::size_t kRaiseWorthBytes = 8 * 1024;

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

UnitInfo LinkClient::greetAgain(Target target, bool mayStillBeRaised) {
    // A unit that heard nothing sound for the silence limit has gone back
    // to the base rate already.
    const std::uint32_t held = rate_;
    setPortRate(kBaseRate);
    try {
        try {
            return hello(target);
        } catch (const LinkError&) {
            if (!mayStillBeRaised || held == kBaseRate)
                throw;
            waitForBaseRate(link_.lastHeard() + std::chrono::milliseconds(kRateIdleLimitMs) +
                            kRevertMargin);
            return hello(target);
        }
    } catch (const LinkError&) {
        // It may still hold the raised rate: the client waits that out
        // before it lets the port go.
        setPortRate(held);
        throw;
    }
}

void LinkClient::setPortRate(std::uint32_t rate) {
    if (!link_.port().setLineRate(rate))
        throw LinkError("The port cannot be set to " + std::to_string(rate) + " baud.");
    rate_ = rate;
}

bool LinkClient::worthRaising(std::size_t bytes) {
    return bytes >= kRaiseWorthBytes;
}

void LinkClient::raiseRate() {
    if (rate_ != kBaseRate || failedRaises_ >= kRaiseTries || !unit_.can(kFeatureRates))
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
        if (!portTakesIt)
            continue;
        for (;;) {
            const Switch outcome = switchTo(rate);
            if (outcome == Switch::Raised)
                return;
            if (outcome == Switch::Refused)
                break;
            // Both ends are at the base rate, the line proven there.
            ++link_.stats().rateFallbacks;
            if (++failedRaises_ >= kRaiseTries)
                return;
        }
    }
}

LinkClient::Switch LinkClient::switchTo(std::uint32_t rate) {
    Answer answer{Frame(), 0};
    try {
        answer = request(Command::SetRate, PayloadWriter().u32(rate).take(), kSetRateWaitMs,
                         kSetRateSends);
    } catch (const LinkError&) {
        // The unit may have switched and its answer been lost, or may do so
        // once it takes bytes again.
        return settle(rate);
    }
    if (replyStatus(answer.frame) != Status::Ok)
        return Switch::Refused;
    // The unit switches once its answer has left; the line is quiet now.
    if (!link_.port().setLineRate(rate)) {
        backToBaseRate(std::chrono::milliseconds(kRateProbationMs));
        return Switch::Failed;
    }
    rate_ = rate;
    // A Ping confirms the rate on the unit's side.
    if (rateHolds() && confirmed())
        return Switch::Raised;
    return settle(rate);
}

LinkClient::Switch LinkClient::settle(std::uint32_t rate) {
    askAtBothRates(Command::Ping, link_.nextSeq(), rate, kProofWaitMs, settings_.silenceLimitMs);
    // The Ping that the unit answered at the raised rate confirmed it there.
    if (rate_ == kBaseRate)
        return Switch::Failed;
    if (rateHolds())
        return Switch::Raised;
    // The line does not carry the known bytes at this rate, and the unit
    // holds it for its idle limit.
    backToBaseRate(std::chrono::milliseconds(kRateIdleLimitMs));
    return Switch::Failed;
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

bool LinkClient::confirmed() {
    try {
        requireOk(request(Command::Ping, {}, kProofWaitMs, kConfirmSends).frame, "to answer");
        return true;
    } catch (const LinkError&) {
        return false;
    }
}

void LinkClient::backToBaseRate(std::chrono::milliseconds unitLimit) {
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
