#pragma once

#include <chrono>

namespace qvlink {

// The resend time-out of a window of frames, from the answer times measured
// on this link: a smoothed round trip and its variation, as TCP keeps them
// (the time-out is the round trip plus four variations, held between a
// floor and a ceiling). Each time-out doubles it, up to four times what the
// measurements give, until a new measurement comes; resent frames are never
// measured, since their answer may be to either send.
class RoundTripTimer {
public:
    using Duration = std::chrono::milliseconds;

    RoundTripTimer(Duration initial, Duration floor, Duration ceiling);

    void measured(Duration roundTrip);
    void timedOut();
    Duration timeout() const { return timeout_; }
    // The time-out the measurements give, before any doubling.
    Duration measuredTimeout() const { return measuredTimeout_; }
    // The smoothed round trip; zero before the first measurement.
    Duration smoothed() const { return Duration(std::chrono::milliseconds::rep(srtt_)); }

private:
    void set(double milliseconds);

    Duration floor_;
    Duration ceiling_;
    Duration timeout_;
    Duration measuredTimeout_;
    double srtt_ = 0;
    double rttvar_ = 0;
    bool measuredOnce_ = false;
};

} // namespace qvlink
