// The run slot and the controls that other threads use on the run in progress.
#include "engine/automation_agent_engine/controls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "core/log.hpp"
#include "core/time.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace std::chrono_literals;
using namespace engine::automation_agent_engine;

// Tests the run slot, which admits one run at a time through a RunLease, and the controls other
// threads call: stop_execution, user messages, takeover and clarification. A lease's stop token
// carries a stop to its run. Giving the lease back, or dropping it, frees the slot and records the
// run's number and outcome as last_finished. The flag set by stop_execution outlives the run and
// is cleared only when the next run is admitted. SetUp and TearDown reset the shared run state so
// no lease, flag or message carries between tests, and the helpers copy the memory store and
// message log under their mutexes.
class Controls : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_run_state(); }
    void TearDown() override { test_support::reset_run_state(); }

    static std::string memory() {
        std::lock_guard lock(MEMORY_STORE().mutex);
        return MEMORY_STORE().value;
    }
    static std::vector<std::string> message_log() {
        std::lock_guard lock(USER_MESSAGES_LOG().mutex);
        return USER_MESSAGES_LOG().value;
    }
};

// A stop asked while idle sets the flag, but the next admission clears it and hands out an
// unstopped token. A successful give-back then leaves the slot free and the flag clear.
TEST_F(Controls, AStopWhileIdleDoesNotReachTheNextRun) {
    ASSERT_TRUE(stop_execution());
    EXPECT_TRUE(is_stop_requested());
    EXPECT_FALSE(is_running());

    auto lease = RUN_SLOT().take();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(is_running());
    EXPECT_FALSE(is_stop_requested());
    EXPECT_FALSE(lease->stop_token().stop_requested());
    std::move(*lease).give_back({});
    EXPECT_FALSE(is_running()) << "a run that completed is not running although no stop was asked";
    EXPECT_FALSE(is_stop_requested());
}

// While a run holds the slot, take() fails with kRunInProgressText and changes nothing: the
// admission count, memory, queued messages and stop state stay as they were, both before and after
// a stop.
TEST_F(Controls, ASecondStartIsRefusedAndTouchesNothing) {
    auto first = RUN_SLOT().take();
    ASSERT_TRUE(first);
    const auto admitted = RUN_SLOT().admitted();
    {
        std::lock_guard lock(MEMORY_STORE().mutex);
        MEMORY_STORE().value = "collected";
    }
    ASSERT_TRUE(send_user_message("keep going"));
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "after a stop" : "while running");
        if (stopped) {
            ASSERT_TRUE(stop_execution());
        }
        auto second = RUN_SLOT().take();
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), kRunInProgressText);
        EXPECT_EQ(RUN_SLOT().admitted(), admitted);
        EXPECT_EQ(memory(), "collected");
        EXPECT_TRUE(has_pending_user_messages());
        EXPECT_EQ(is_stop_requested(), stopped) << "a refused start must not clear a stop";
        EXPECT_EQ(first->stop_token().stop_requested(), stopped);
        EXPECT_TRUE(is_running());
    }
    std::move(*first).give_back({});
}

// The run thread owns the lease and blocks on a wait that only its stop token can end. After the
// stop it waits for the test's signal before giving the lease back, so the test can see the slot
// still held between the stop and the give-back.
TEST_F(Controls, AStoppedRunIsRunningUntilItGivesTheSlotBack) {
    auto lease = RUN_SLOT().take();
    ASSERT_TRUE(lease);
    const auto number = lease->number();
    std::promise<void> stop_seen, bookkeeping_done;
    std::jthread run([&, lease = std::move(*lease), done = bookkeeping_done.get_future()]() mutable {
        // The loop sits in a model call until its stop token fires.
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, lease.stop_token(), 10s, [] { return false; });
        stop_seen.set_value();
        done.wait_for(5s);
        std::move(lease).give_back(core::fail("Execution stopped by user"));
    });
    EXPECT_TRUE(is_running());
    // wait_until_free times out while the lease is held.
    EXPECT_FALSE(RUN_SLOT().wait_until_free(10ms));

    std::jthread([] { ASSERT_TRUE(stop_execution()); }).join();
    ASSERT_EQ(stop_seen.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(is_stop_requested());
    EXPECT_TRUE(is_running()) << "the loop has not given the slot back yet";
    bookkeeping_done.set_value();

    // Once the lease is given back the slot is free, and last_finished holds this run's number
    // with the stopped outcome.
    ASSERT_TRUE(RUN_SLOT().wait_until_free(60s));
    EXPECT_FALSE(is_running());
    EXPECT_TRUE(is_stop_requested()) << "the flag stays until the next start";
    auto last = RUN_SLOT().last_finished();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number, number);
    EXPECT_EQ(last->outcome, core::Result<void>(core::fail("Execution stopped by user")));
}

// Destroying a lease without give_back still frees the slot and records kNoOutcomeText as the
// outcome; numbering carries on, so the next lease gets number + 1.
TEST_F(Controls, ALeaseDroppedWithoutAnOutcomeFreesTheSlot) {
    std::uint64_t number = 0;
    {
        auto lease = RUN_SLOT().take();
        ASSERT_TRUE(lease);
        number = lease->number();
    }
    EXPECT_FALSE(is_running());
    auto last = RUN_SLOT().last_finished();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number, number);
    EXPECT_EQ(last->outcome, core::Result<void>(core::fail(std::string(kNoOutcomeText))));
    auto next = RUN_SLOT().take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->number(), number + 1);
    std::move(*next).give_back({});
}

// The stop of what a handed-over call starts, in each order of the stop and
// the admission: the call's run is stopped (before its admission too, and in
// its planning under the same lease), a run admitted before the call is not,
// and nothing is stopped once the stop's owner has gone.
TEST_F(Controls, ALaterRunsStopReachesTheCallsRunsOnly) {
    // A LaterRunsStop reaches only runs admitted while it lives. A call run already holding the
    // slot is stopped at once, and a call run admitted after the stop starts stopped. A run
    // admitted before the object existed is left alone. After the object is destroyed, new runs
    // start unstopped.
    struct Case {
        const char* name;
        bool earlier_run;      // a run admitted before the call holds the slot when the stop comes
        bool stop_before_run;  // the stop comes before the call's run is admitted
    };
    const Case cases[] = {
        {"stop, then the call's run", false, true},
        {"the call's run, then the stop", false, false},
        {"an earlier run, the stop, then the call's run", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RunLease> earlier;
        // The earlier run is admitted before the LaterRunsStop exists, which is why holds_slot is
        // false for it below.
        if (c.earlier_run) earlier.emplace(RUN_SLOT().take().value());
        {
            LaterRunsStop of_the_call(RUN_SLOT());
            EXPECT_FALSE(of_the_call.admitted_any());
            std::optional<RunLease> call_run;
            if (!c.stop_before_run) call_run.emplace(RUN_SLOT().take().value());
            of_the_call.stop();
            if (earlier) {
                EXPECT_FALSE(of_the_call.holds_slot());
                EXPECT_FALSE(earlier->stop_token().stop_requested())
                    << "a stop belongs to the run it was meant for";
                EXPECT_FALSE(is_stop_requested());
                std::move(*earlier).give_back({});
                earlier.reset();
            }
            if (c.stop_before_run) call_run.emplace(RUN_SLOT().take().value());
            EXPECT_TRUE(of_the_call.admitted_any());
            EXPECT_TRUE(of_the_call.holds_slot());
            EXPECT_TRUE(call_run->stop_token().stop_requested());
            EXPECT_TRUE(is_stop_requested());
            std::move(*call_run).give_back({});
            EXPECT_FALSE(of_the_call.holds_slot());
            auto next = RUN_SLOT().take();
            ASSERT_TRUE(next);
            EXPECT_TRUE(next->stop_token().stop_requested()) << "every run admitted while it lives";
            std::move(*next).give_back({});
        }
        // Once the stop's owner is gone, a fresh admission gets an unstopped token and the global
        // flag is clear.
        auto after = RUN_SLOT().take();
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->stop_token().stop_requested()) << "the stop ended with its owner";
        EXPECT_FALSE(is_stop_requested());
        std::move(*after).give_back({});
    }
}

// The stop and the admission on two threads at once, many times: however they
// fall, the run admitted after the stop's creation is stopped.
TEST_F(Controls, ALaterRunsStopRacingTheAdmissionStopsTheRun) {
    // Fifty rounds race stop() on a helper thread against take() on this one; whichever comes
    // first, the admitted run's token must report a stop.
    for (int round = 0; round < 50; ++round) {
        LaterRunsStop of_the_call(RUN_SLOT());
        // Both sides wait on go, so stop() and take() start as close together as the threads
        // allow.
        std::atomic<bool> go{false};
        std::jthread stopper([&] {
            while (!go.load()) {
            }
            of_the_call.stop();
        });
        go.store(true);
        auto lease = RUN_SLOT().take();
        ASSERT_TRUE(lease);
        stopper.join();
        EXPECT_TRUE(lease->stop_token().stop_requested()) << "round " << round;
        std::move(*lease).give_back({});
    }
}

// Two threads send 50 messages each. How the two senders interleave is free, but each sender's
// messages must keep their order in both the queue and the log, and every message must be queued
// as Urgent with the same local stamp.
TEST_F(Controls, MessagesFromTwoThreadsKeepTheirOrderWithTheirLocalTime) {
    test_support::ScopedManualClock clock;
    // Every message is expected to carry this one stamp, which holds only while the manual clock
    // stands still.
    const std::string stamp = core::time::format_local(core::time::now(), "%H:%M:%S");
    constexpr int kEach = 50;
    {
        std::jthread a([] {
            for (int i = 0; i < kEach; ++i) send_user_message("a" + std::to_string(i));
        });
        std::jthread b([] {
            for (int i = 0; i < kEach; ++i) send_user_message("b" + std::to_string(i));
        });
    }
    EXPECT_TRUE(INTERRUPT_CURRENT_ACTION());
    auto queued = drain_user_message_queue();
    auto log = message_log();
    ASSERT_EQ(queued.size(), 2u * kEach);
    ASSERT_EQ(log.size(), 2u * kEach);
    for (const char* sender : {"a", "b"}) {
        std::vector<std::string> from_queue, from_log;
        for (const auto& m : queued) {
            EXPECT_EQ(m.received_at, stamp);
            EXPECT_EQ(m.priority, MessagePriority::Urgent);
            if (m.message.starts_with(sender)) from_queue.push_back(m.message);
        }
        for (const auto& line : log)
            if (line.starts_with("[" + stamp + "] " + sender))
                from_log.push_back(line.substr(stamp.size() + 3));
        std::vector<std::string> expected;
        for (int i = 0; i < kEach; ++i) expected.push_back(sender + std::to_string(i));
        EXPECT_EQ(from_queue, expected) << sender;
        EXPECT_EQ(from_log, expected) << sender;
    }
}

// A message is accepted with no run. Draining empties the queue, so a second drain finds nothing,
// yet the message log keeps its line.
TEST_F(Controls, DrainingAndPendingMessages) {
    EXPECT_FALSE(has_pending_user_messages());
    EXPECT_TRUE(drain_user_message_queue().empty());

    ASSERT_TRUE(send_user_message("use the second account"));
    EXPECT_FALSE(is_running()) << "a message needs no run";
    EXPECT_TRUE(has_pending_user_messages());
    auto drained = drain_user_message_queue();
    ASSERT_EQ(drained.size(), 1u);
    EXPECT_EQ(drained[0].message, "use the second account");
    EXPECT_FALSE(has_pending_user_messages());
    EXPECT_TRUE(drain_user_message_queue().empty()) << "a second drain right after the first";
    EXPECT_EQ(message_log().size(), 1u) << "the log keeps the line for the whole run";
}

// Takeover completion and clarification answers are stored even when no request is waiting, and a
// later answer replaces the earlier one.
TEST_F(Controls, TakeoverAndClarificationAnswersWaitForTheirNextRequest) {
    test_support::LogCapture captured(core::logger_for("Vestrel::engine::automation_agent_engine"));
    ASSERT_TRUE(complete_takeover());
    ASSERT_TRUE(submit_clarification("hunter2"));
    ASSERT_TRUE(submit_clarification("the blue one"));
    {
        std::lock_guard lock(TAKEOVER_COMPLETE().mutex);
        EXPECT_TRUE(TAKEOVER_COMPLETE().value) << "set with no takeover pending; the next request clears it";
    }
    {
        std::lock_guard lock(CLARIFICATION_RESPONSE().mutex);
        EXPECT_EQ(CLARIFICATION_RESPONSE().value, "the blue one") << "the later answer replaces the earlier";
    }
    // The log gives only the first answer's length, 7 chars, and no captured line contains that
    // answer's text.
    EXPECT_TRUE(captured.contains("info User completed takeover"));
    EXPECT_TRUE(captured.contains("info User submitted clarification (7 chars)"));
    for (const auto& line : captured.lines()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

}  // namespace
