#pragma once
// The test clock. Its time moves only when the test moves it: a sleeper blocks
// until `advance` carries the time past its deadline (or its stop token fires),
// so threads that sleep at the same time share one span of test time instead of
// adding their sleeps up.
//
//   test_support::ManualClock clock;
//   std::jthread worker([&] { clock.sleep_for(1s); });
//   ASSERT_TRUE(clock.wait_for_sleepers(1));
//   clock.advance(1s);  // the worker wakes
//
// With `auto_advance` a sleep moves the time to its own deadline and returns at
// once. That suits code that sleeps on the test's own thread, where nobody else
// could advance the clock; with several sleeping threads it is not deterministic.
// A sleeper that nobody advances fails the test after a few seconds of real time
// instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "core/clock.hpp"

namespace test_support {

class ManualClock final : public core::Clock {
public:
    struct Options {
        bool auto_advance = false;
        // Every monotonic read moves the time forward by this much (a walk then
        // runs out of time after a known number of reads).
        std::chrono::nanoseconds step_per_read{0};
    };

    // The wall time starts at the real time of creation.
    ManualClock();
    explicit ManualClock(Options options);

    std::chrono::system_clock::time_point now() override;
    std::chrono::steady_clock::time_point steady_now() override;
    bool sleep_for(Duration d, std::stop_token stop = {}) override;

    // Moves both times forward and wakes the sleepers whose deadline has come.
    void advance(std::chrono::nanoseconds d);
    // Sets the wall time; the monotonic time stays, as when the system time is set.
    void set_now(std::chrono::system_clock::time_point wall);
    // Monotonic test time since creation.
    std::chrono::nanoseconds elapsed() const;
    // Waits in real time until at least `count` threads sleep on this clock.
    bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // Waits in real time until `count` sleeps in all have begun on this clock,
    // ended ones included: unlike a sleeper count, this cannot see a sleeper that
    // an advance has just woken, so a test advances exactly after a known sleep.
    bool wait_for_sleeps_begun(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    void move_locked(std::chrono::nanoseconds d);

    const Options options_;
    mutable std::mutex mutex_;
    // Signalled when the time moves.
    std::condition_variable_any moved_;
    // Signalled when a sleeper starts waiting.
    mutable std::condition_variable sleeper_arrived_;
    std::chrono::nanoseconds elapsed_{0};
    std::chrono::system_clock::time_point wall_;
    std::size_t sleepers_ = 0;
    std::size_t sleeps_begun_ = 0;
};

// Installs a manual clock as the process-wide clock for the life of the object.
//
//   test_support::ScopedManualClock clock({.auto_advance = true});
//   ... code under test sleeps 2 s through core::clock() ...
//   EXPECT_EQ(clock->elapsed(), 2s);
class ScopedManualClock {
public:
    ScopedManualClock();
    explicit ScopedManualClock(ManualClock::Options options);
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    ManualClock& get() { return clock_; }
    ManualClock& operator*() { return clock_; }
    ManualClock* operator->() { return &clock_; }

private:
    ManualClock clock_;
};

}  // namespace test_support
