#pragma once

#include <chrono>

namespace qvlink {

// A time-out from times measured on a link: a smoothed time and its
// variation, as TCP keeps them (the time-out is the smoothed time plus four
// variations). The caller decides what one measurement stands for (the data
// stream: the unit's time per KiB of work) and never measures an answer
// that may be to either of two sends.
class RoundTripTimer {
public:
    using Duration = std::chrono::microseconds;

    // `initial` until the first measurement.
    explicit RoundTripTimer(Duration initial);

    void measured(Duration sample);
    bool hasMeasured() const { return measuredOnce_; }
    Duration timeout() const { return timeout_; }
    // The smoothed time; zero before the first measurement.
    Duration smoothed() const { return Duration(Duration::rep(srtt_)); }

private:
    Duration timeout_;
    double srtt_ = 0;
    double rttvar_ = 0;
    bool measuredOnce_ = false;
};

} // namespace qvlink
