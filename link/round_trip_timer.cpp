/*
 * Folds each sample into a running mean and deviation, and derives the time-out from both.
 */
#include "link/round_trip_timer.h"

#include <cmath>

namespace qvlink {

RoundTripTimer::RoundTripTimer(Duration initial) : timeout_(initial) {}

void RoundTripTimer::measured(Duration sample) {
    const double value = double(sample.count());
    if (!measuredOnce_) {
        srtt_ = value;
        rttvar_ = value / 2;
        measuredOnce_ = true;
    } else {
        // Uses the old mean, so it must precede the next line. Samples of 100 and 140 give
        // variation 47.5, mean 105 and time-out 295.
        rttvar_ = 0.75 * rttvar_ + 0.25 * std::fabs(srtt_ - value);
        srtt_ = 0.875 * srtt_ + 0.125 * value;
    }
    timeout_ = Duration(Duration::rep(std::ceil(srtt_ + 4 * rttvar_)));
}

} // namespace qvlink
