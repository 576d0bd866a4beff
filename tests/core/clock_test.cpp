#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/virtual_clock.hpp"

namespace {

using namespace std::chrono_literals;

TEST(VirtualClock, SleepsReturnAtOnceAndAdvanceTime) {
    core::VirtualClock clock;
    auto start = clock.steady_now();
    auto real_start = std::chrono::steady_clock::now();

    EXPECT_TRUE(clock.sleep_for(2s));
    EXPECT_TRUE(clock.sleep_for(500ms));
    clock.advance(1s);

    EXPECT_EQ(clock.steady_now() - start, 3500ms);
    EXPECT_EQ(clock.total_slept(), 2500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, 1s);
}

TEST(VirtualClock, StopFlagEndsSleepWithoutAdvancing) {
    core::VirtualClock clock;
    std::atomic<bool> stop = true;
    auto start = clock.steady_now();
    EXPECT_FALSE(clock.sleep_for(2s, &stop));
    EXPECT_EQ(clock.steady_now(), start);
}

TEST(SystemClock, StopFlagInterruptsSleepPromptly) {
    core::SystemClock clock;
    std::atomic<bool> stop = false;
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop = true;
    });
    auto start = std::chrono::steady_clock::now();
    bool completed = clock.sleep_for(10s, &stop);
    auto took = std::chrono::steady_clock::now() - start;
    stopper.join();

    EXPECT_FALSE(completed);
    EXPECT_GE(took, 50ms);
    EXPECT_LT(took, 1s);
}

TEST(SystemClock, UninterruptedSleepTakesItsTime) {
    core::SystemClock clock;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(clock.sleep_for(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(ProcessClock, ScopedVirtualClockIsInstalledAndRemoved) {
    {
        test_support::ScopedVirtualClock virtual_clock;
        EXPECT_EQ(&core::clock(), &virtual_clock.get());
        core::clock().sleep_for(1h);
        EXPECT_EQ(virtual_clock->total_slept(), 1h);
    }
    EXPECT_NE(dynamic_cast<core::SystemClock*>(&core::clock()), nullptr);
}

}  // namespace
