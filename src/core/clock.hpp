#pragma once
// A replaceable clock: production code reads time and sleeps through it so that
// tests of multi-second waits run in microseconds on the virtual clock.

#include <atomic>
#include <chrono>
#include <mutex>

namespace core {

class Clock {
public:
    using Duration = std::chrono::milliseconds;
    virtual ~Clock() = default;

    // Monotonic time since an arbitrary origin.
    virtual std::chrono::steady_clock::time_point steady_now() = 0;
    // Sleeps for `d`, returning early (false) once `stop` is set. Returns true
    // when the whole duration passed. `stop` may be null.
    virtual bool sleep_for(Duration d, const std::atomic<bool>* stop = nullptr) = 0;
};

// Real time; sleeps wake up every few milliseconds to look at the stop flag.
class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steady_now() override;
    bool sleep_for(Duration d, const std::atomic<bool>* stop = nullptr) override;
};

// Test time: sleeps return at once and advance the clock; `advance` moves it by hand.
class VirtualClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steady_now() override;
    bool sleep_for(Duration d, const std::atomic<bool>* stop = nullptr) override;
    void advance(std::chrono::nanoseconds d);
    // Sum of every sleep asked for so far.
    std::chrono::nanoseconds total_slept() const;

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{};
    std::chrono::nanoseconds slept_{0};
};

// The process-wide clock (a SystemClock unless a test installs another).
Clock& clock();
// Installs `c` as the process-wide clock; nullptr restores the system clock.
// The caller keeps `c` alive while it is installed.
void set_clock(Clock* c);

}  // namespace core
