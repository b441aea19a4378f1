// A clock that moves only when told to, for driving the simulated device's time-based
// behaviour (latency, pieces, time off the bus) without real time. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace qrt::sim {

class ManualClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Starts an hour after the clock's epoch, so times before "now" stay representable.
    ManualClock() : m_nanos(std::chrono::nanoseconds(std::chrono::hours(1)).count()) {}

    TimePoint Now() const {
        return TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(m_nanos.load(std::memory_order_acquire))));
    }
    void Advance(std::chrono::nanoseconds step) {
        m_nanos.fetch_add(step.count(), std::memory_order_acq_rel);
    }
    // For SimDevice's constructor; the clock must outlive the device.
    std::function<TimePoint()> Function() {
        return [this] { return Now(); };
    }

private:
    std::atomic<std::chrono::nanoseconds::rep> m_nanos;
};

}  // namespace qrt::sim
