/*
 * Raises a shared percentage without a lock, so that of competing raises the highest stays.
 */
#include "link/progress_meter.h"

namespace qvlink {

void ProgressMeter::raise(float percent) {
    float current = percent_.load(std::memory_order_relaxed);
    // A failed exchange reloads `current`, so the loop also ends once another thread has stored as
    // much or more.
    while (current < percent &&
           !percent_.compare_exchange_weak(current, percent, std::memory_order_acq_rel)) {
    }
}

} // namespace qvlink
