#pragma once

#include <atomic>

namespace qvlink {

// The progress of a job in percent, read from any thread at any moment.
// It only rises while a job runs; exactly 100 is kept for a verified image.
class ProgressMeter {
public:
    float value() const { return percent_.load(std::memory_order_acquire); }
    void set(float percent) { percent_.store(percent, std::memory_order_release); }
    // Raises to `percent` (never lowers).
    void raise(float percent);

private:
    std::atomic<float> percent_{0.0f};
};

} // namespace qvlink
