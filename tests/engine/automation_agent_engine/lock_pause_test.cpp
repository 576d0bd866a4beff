// The pause while the screen is locked: its events, the usage time it keeps
// out, and a stop that ends it.
#include "engine/automation_agent_engine/lock_pause.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/mac_lock_monitor/is_locked.hpp"
#include "support/run_state_reset.hpp"
#include "support/test_run.hpp"
#include "support/usage_pause_probe.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::paused_total;
using test_support::usage_paused;
using namespace engine::automation_agent_engine;
using engine::mac_lock_monitor::IS_LOCKED;

// Each test starts from a reset run state and records the name of every event the run emits. The
// mutex is needed because events can come from the async thread that `locked_for` starts.
class LockPause : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        // The listener can fire on the waiting thread while the test thread reads through
        // `seen()`, so both sides take `mutex`.
        run.events.listen_any([this](const std::string& name, const nlohmann::json&) {
            std::lock_guard lock(mutex);
            events.push_back(name);
        });
    }
    void TearDown() override {
        // Clearing the lock flag before the reset means a test that fails midway cannot leave the
        // screen locked for the next test.
        IS_LOCKED = false;
        test_support::reset_run_state();
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return events;
    }
    // Keeps the screen locked for `seconds` of test time, then unlocks it.
    bool locked_for(int seconds) {
        // The lock must be set before the wait starts, or the wait would see an unlocked screen
        // and return at once.
        IS_LOCKED = true;
        auto paused =
            std::async(std::launch::async, [this] { return wait_while_locked_if_needed(run.context); });
        for (int i = 0; i < seconds; ++i) {
            // Each round waits until the pause is asleep on the test clock, so no advance can pass
            // before the wait sleeps. With 30 seconds, that gives 30 waits and 30 one-second
            // advances.
            EXPECT_TRUE(run.clock.wait_for_sleepers(1));
            // The unlock comes before the last advance, so the waiter wakes, finds the screen
            // unlocked and has slept exactly `seconds` seconds.
            if (i == seconds - 1) IS_LOCKED = false;
            run.clock.advance(1s);
        }
        // Returns what the wait returned; the tests expect false unless a stop ended the pause.
        return paused.get();
    }

    test_support::TestRun run;
    std::mutex mutex;
    std::vector<std::string> events;
};

TEST_F(LockPause, AnUnlockedScreenPassesAtOnce) {
    // With no lock there is no sleep, so no pause or resume event is sent.
    EXPECT_FALSE(wait_while_locked_if_needed(run.context));
    EXPECT_TRUE(seen().empty());
}

TEST_F(LockPause, ThirtySecondsLockedAreKeptOutOfTheUsage) {
    EXPECT_FALSE(locked_for(30));
    EXPECT_EQ(seen(), (std::vector<std::string>{"automation_lock_paused", "automation_lock_resumed"}));
    // The 30 one-second advances of `locked_for` are the 30 seconds kept out of usage.
    EXPECT_EQ(paused_total(), 30s);
    // The resume clears the usage pause that the lock set.
    EXPECT_FALSE(usage_paused());
}

// The stop comes during the second sleep, so the wait covers two advances, returns true and never
// sends the resume event.
TEST_F(LockPause, AStopWhileLockedEndsThePause) {
    IS_LOCKED = true;
    auto paused = std::async(std::launch::async, [this] { return wait_while_locked_if_needed(run.context); });
    ASSERT_TRUE(run.clock.wait_for_sleepers(1));
    run.clock.advance(1s);
    ASSERT_TRUE(run.clock.wait_for_sleepers(1));
    // Set while the waiter is asleep; it is seen only when the next advance wakes the waiter.
    SHOULD_STOP_EXECUTION = true;
    run.clock.advance(1s);
    EXPECT_TRUE(paused.get());
    EXPECT_EQ(seen(), std::vector<std::string>{"automation_lock_paused"});
    // Both one-second sleeps count, even though the pause ended with a stop rather than an unlock.
    EXPECT_EQ(paused_total(), 2s);
}

// Another wait already holds the usage pause, so the lock pause neither counts time nor clears
// that flag afterwards.
TEST_F(LockPause, AnotherWaitsUsagePauseIsLeftAlone) {
    {
        // The flag is written under its own mutex, as other code reading it would expect.
        std::lock_guard lock(USAGE_PAUSED().mutex);
        USAGE_PAUSED().value = true;
    }
    EXPECT_FALSE(locked_for(5));
    EXPECT_EQ(paused_total(), 0s);
    EXPECT_TRUE(usage_paused());
}

}  // namespace
