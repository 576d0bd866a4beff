/*
 * Tests the clocks behind sleeps and timestamps. The manual test clock moves only when advanced,
 * or by itself when set to. The system clock's sleeps end early when a stop token fires. The
 * process-wide clock can be replaced by a scoped manual clock and is restored afterwards. Tests
 * wait for sleepers to register before advancing, so an advance cannot land before a sleep has
 * begun.
 */
#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/time.hpp"
#include "support/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::ManualClock;

TEST(ManualClock, ThreadsSleepingTogetherShareOneSpanOfTime) {
    ManualClock clock;
    auto start = clock.steady_now();
    std::atomic<int> completed = 0;
    {
        std::jthread first([&] { completed += clock.sleep_for(1s); });
        std::jthread second([&] { completed += clock.sleep_for(1s); });
        // A thread that began sleeping after the advance would wait for a second that never comes,
        // and the jthreads join at the end of the scope.
        ASSERT_TRUE(clock.wait_for_sleepers(2));
        clock.advance(1s);
    }
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(clock.steady_now() - start, 1s);
}

TEST(ManualClock, SleeperWakesOnlyOnceItsDeadlineHasCome) {
    ManualClock clock;
    std::atomic<bool> woke = false;
    std::jthread sleeper([&] { woke = clock.sleep_for(1s); });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    // At 999ms the sleeper is one millisecond short, so it still counts as asleep; a zero timeout
    // checks without waiting.
    clock.advance(999ms);
    EXPECT_TRUE(clock.wait_for_sleepers(1, 0ms)) << "still asleep before the deadline";
    clock.advance(1ms);
    sleeper.join();
    EXPECT_TRUE(woke);
}

TEST(ManualClock, StopEndsASleepWithoutMovingTime) {
    ManualClock clock;
    std::stop_source stop;
    std::atomic<bool> completed = true;
    std::jthread sleeper([&] { completed = clock.sleep_for(1h, stop.get_token()); });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    stop.request_stop();
    sleeper.join();
    EXPECT_FALSE(completed);
    EXPECT_EQ(clock.elapsed(), 0s);
    EXPECT_FALSE(clock.sleep_for(1s, stop.get_token())) << "an already stopped token does not sleep";
}

TEST(ManualClock, AutoAdvanceAndSteppedReads) {
    // With auto_advance each sleep moves the clock by itself, so sleeps of 2s and then 500ms leave
    // 2500ms elapsed.
    ManualClock sleeping({.auto_advance = true});
    EXPECT_TRUE(sleeping.sleep_for(2s));
    EXPECT_TRUE(sleeping.sleep_for(500ms));
    EXPECT_EQ(sleeping.elapsed(), 2500ms);

    // Each read of the steady time moves it by step_per_read, so two reads in a row differ by
    // 10ms.
    ManualClock ticking({.step_per_read = 10ms});
    auto first = ticking.steady_now();
    EXPECT_EQ(ticking.steady_now() - first, 10ms);
}

TEST(ManualClock, WallTimeMovesWithAdvanceAndCanBeSet) {
    ManualClock clock;
    auto wall = clock.now();
    auto steady = clock.steady_now();
    clock.advance(90min);
    EXPECT_EQ(clock.now() - wall, 90min);

    const auto night = core::time::parse("2026-03-29T00:59:59+00:00").value();
    // Setting the wall time moves now() to the given instant; only advance moves both times.
    clock.set_now(night);
    EXPECT_EQ(clock.now(), night);
    EXPECT_EQ(clock.steady_now() - steady, 90min) << "setting the wall time leaves the monotonic time";
}

TEST(SystemClock, StopEndsASleepPromptly) {
    core::SystemClock clock;
    std::stop_source stop;
    std::chrono::steady_clock::time_point requested;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        requested = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    bool completed = clock.sleep_for(30s, stop.get_token());
    auto ended = std::chrono::steady_clock::now();
    stopper.join();

    EXPECT_FALSE(completed);
    // The 200ms bound measures from the stop request to the end of the 30s sleep, leaving room for
    // scheduling.
    EXPECT_LT(ended - requested, 200ms);
    EXPECT_FALSE(clock.sleep_for(30s, stop.get_token())) << "an already stopped token does not sleep";
}

TEST(SystemClock, UninterruptedSleepTakesItsTime) {
    core::SystemClock clock;
    std::stop_source never;
    // A default token can never be stopped, and a source that is never stopped behaves the same,
    // so both sleep the full 30ms.
    for (std::stop_token token : {std::stop_token{}, never.get_token()}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(clock.sleep_for(30ms, token));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    }
}

TEST(ProcessClock, ScopedManualClockIsInstalledAndRemoved) {
    {
        test_support::ScopedManualClock manual({.auto_advance = true});
        EXPECT_EQ(&core::clock(), &manual.get());
        core::clock().sleep_for(1h);
        EXPECT_EQ(manual->elapsed(), 1h);
        EXPECT_EQ(core::time::now(), std::chrono::time_point_cast<std::chrono::microseconds>(manual->now()))
            << "timestamps come from the installed clock";
    }
    // Once the scoped clock is gone, core::clock() is the system clock again.
    EXPECT_NE(dynamic_cast<core::SystemClock*>(&core::clock()), nullptr);
}

}  // namespace
