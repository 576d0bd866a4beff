#pragma once
// A replaceable clock: production code reads time and sleeps through it so that
// tests run multi-second waits on a manual clock in microseconds and can set the
// wall time (schedules, daylight-saving changes).

#include <chrono>
#include <stop_token>

namespace core {

class Clock {
public:
    using Duration = std::chrono::milliseconds;
    virtual ~Clock() = default;

    // Wall time, for timestamps and schedules. It may jump when the system time is set.
    virtual std::chrono::system_clock::time_point now() = 0;
    // Monotonic time since an arbitrary origin, for waits and durations.
    virtual std::chrono::steady_clock::time_point steady_now() = 0;
    // Sleeps for `d` of monotonic time. Returns false when `stop` ended the
    // sleep early, true when the whole duration passed.
    virtual bool sleep_for(Duration d, std::stop_token stop = {}) = 0;
};

// Real time; a sleep wakes at once when its stop token is requested.
class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() override;
    std::chrono::steady_clock::time_point steady_now() override;
    bool sleep_for(Duration d, std::stop_token stop = {}) override;
};

// The process-wide clock (a SystemClock unless another is installed).
Clock& clock();
// Installs `c` as the process-wide clock; nullptr restores the system clock.
// The caller keeps `c` alive while it is installed.
void set_clock(Clock* c);

}  // namespace core
