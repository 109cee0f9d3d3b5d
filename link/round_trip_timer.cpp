#include "link/round_trip_timer.h"

#include <algorithm>
#include <cmath>

namespace qvlink {

RoundTripTimer::RoundTripTimer(Duration initial, Duration floor, Duration ceiling)
    : floor_(floor), ceiling_(std::max(floor, ceiling)), timeout_(initial),
      measuredTimeout_(initial) {
    set(double(initial.count()));
    measuredTimeout_ = timeout_;
}

void RoundTripTimer::measured(Duration roundTrip) {
    const double sample = double(roundTrip.count());
    if (!measuredOnce_) {
        srtt_ = sample;
        rttvar_ = sample / 2;
        measuredOnce_ = true;
    } else {
        rttvar_ = 0.75 * rttvar_ + 0.25 * std::fabs(srtt_ - sample);
        srtt_ = 0.875 * srtt_ + 0.125 * sample;
    }
    set(srtt_ + 4 * rttvar_);
    measuredTimeout_ = timeout_;
}

void RoundTripTimer::timedOut() {
    set(std::min(2.0 * double(timeout_.count()), 4.0 * double(measuredTimeout_.count())));
}

void RoundTripTimer::set(double milliseconds) {
    const double bounded =
        std::clamp(milliseconds, double(floor_.count()), double(ceiling_.count()));
    timeout_ = Duration(std::chrono::milliseconds::rep(std::ceil(bounded)));
}

} // namespace qvlink
