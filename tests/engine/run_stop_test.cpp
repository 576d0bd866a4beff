// A stop request reaches the blocking places of the run it was meant for, and
// only those: model calls, child processes and waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "core/process.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/llm_providers/claude.hpp"
#include "engine/wait/wait_for_conditions.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_run.hpp"

namespace {

using namespace std::chrono_literals;
using engine::automation_agent_engine::RUN_SLOT;
using engine::automation_agent_engine::SHOULD_STOP_EXECUTION;
using engine::automation_agent_engine::stop_execution;

class RunStop : public ::testing::Test {
protected:
    // stop_execution leaves this shared flag set; clearing it keeps the next test from starting
    // stopped.
    void TearDown() override { SHOULD_STOP_EXECUTION = false; }
};

// Polls `condition` in real time for up to five seconds.
bool eventually(const std::function<bool()>& condition) {
    // Checks every 5 ms and gives up after five seconds, so a call that never blocks fails the
    // ASSERT instead of hanging the test.
    for (auto limit = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < limit;
         std::this_thread::sleep_for(5ms))
        if (condition()) return true;
    return false;
}

// Each call would block far longer than the test allows: the mock server holds its reply for 10 s,
// and the child sleeps 30 s. The environment variable points the model client at the mock. The
// child creates `started` before sleeping, so the file's existence shows the process is running.
TEST_F(RunStop, ModelCallAndChildProcessEndMomentsAfterTheStop) {
    test_support::MockHttpServer server;
    server.on("POST", "/v1/messages", [](const test_support::RecordedRequest&) {
        auto slow = test_support::MockResponse::json(200, R"({"content":[],"usage":{}})");
        slow.delay = 10s;
        return slow;
    });
    test_support::ScopedEnv env({{"VESTREL_ANTHROPIC_URL", server.base_url()}});
    test_support::TempDir dir;
    const auto started = dir / "started";

    struct Case {
        std::string name;
        std::function<core::Result<std::string>(const engine::RunContext&)> call;
        std::function<bool()> blocked;
        std::string error;
    };
    const Case cases[] = {
        {"10-second model call",
         [](const engine::RunContext& run) -> core::Result<std::string> {
             return TRY(engine::llm_providers::claude::call_llm_api("key", "SYS", "hi", 10, {.stop = run.stop})).text;
         },
         [&] { return server.request_count() > 0; },
         "Failed to send request to Claude API: Execution stopped as requested"},
        {"sleep 30 in a child process",
         [&](const engine::RunContext& run) -> core::Result<std::string> {
             // The path is passed as "$1" after a "$0" of "sh", so it never needs quoting inside
             // the script, and exec makes sleep the process itself rather than a child of the
             // shell.
             auto out = TRY(core::process::run({"sh", "-c", "touch \"$1\"; exec sleep 30", "sh", started.string()},
                                               {}, run.stop));
             return out.stdout_text;
         },
         [&] { return std::filesystem::exists(started); },
         "Execution stopped as requested"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes the slot with a fresh run, whose context carries that lease's stop
        // token.
        test_support::TestRun run;
        auto lease = RUN_SLOT().take();
        ASSERT_TRUE(lease);
        const auto context = run.with_stop(lease->stop_token());
        // The end time is taken on the worker thread, so the delay is measured from the stop
        // request to the call's return.
        auto result = std::async(std::launch::async, [&] {
            auto answer = c.call(context);
            return std::pair(std::move(answer), std::chrono::steady_clock::now());
        });
        // Stopping only after the call is blocked tests the blocking point, not a check made
        // before it.
        ASSERT_TRUE(eventually(c.blocked));
        const auto requested = std::chrono::steady_clock::now();
        ASSERT_TRUE(stop_execution());
        ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
        auto [answer, ended] = result.get();
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.error);
        // 200 ms against blocks of 10 s and 30 s shows the stop cut the block short rather than
        // the call ending on its own.
        EXPECT_LT(ended - requested, 200ms);
        // The lease goes back with the failure so that the next case can take the slot.
        std::move(*lease).give_back(core::fail(answer.error()));
    }
}

// The fake clock lets a 50 s minimum wait run without real sleeping. wait_for_sleepers shows the
// wait is asleep before the stop, and an elapsed time of zero shows the stop, not the clock, ended
// it. Taking the slot again clears the shared flag and gives run B a token that is not stopped, so
// A's stop does not carry over.
TEST_F(RunStop, StopReachesOnlyTheRunItWasMeantFor) {
    // Each run waits under the slot; a stop ends the holder's wait and leaves the next run alone.
    auto waiting = [](const engine::RunContext& context) {
        // The context is captured by reference. It is declared before the future, and a std::async
        // future waits for its task when destroyed, so the context outlives the task even if an
        // ASSERT returns early.
        return std::async(std::launch::async, [&context] {
            const std::vector<engine::wait::WaitCondition> conditions{engine::wait::MinimumWait{50s}};
            return engine::wait::wait_for_conditions(context, conditions, 60s, 1s, [] {
                // The state reader always returns an empty state, which the stopped wait returns
                // as its last state.
                return core::Result<engine::types::AppState>(engine::types::AppState{});
            });
        });
    };
    test_support::TestRun a, b;
    auto lease_a = RUN_SLOT().take();
    ASSERT_TRUE(lease_a);
    const auto context_a = a.with_stop(lease_a->stop_token());
    auto wait_a = waiting(context_a);
    ASSERT_TRUE(a.clock.wait_for_sleepers(1));
    ASSERT_TRUE(stop_execution());
    ASSERT_EQ(wait_a.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(wait_a.get()) << "a stopped wait goes on with the last state";
    EXPECT_EQ(a.clock.elapsed(), 0s);
    EXPECT_TRUE(SHOULD_STOP_EXECUTION);
    std::move(*lease_a).give_back({});

    auto lease_b = RUN_SLOT().take();
    ASSERT_TRUE(lease_b);
    EXPECT_FALSE(SHOULD_STOP_EXECUTION);
    const auto context_b = b.with_stop(lease_b->stop_token());
    auto wait_b = waiting(context_b);
    ASSERT_TRUE(b.clock.wait_for_sleepers(1));
    EXPECT_FALSE(lease_b->stop_token().stop_requested()) << "run B sleeps on";
    ASSERT_TRUE(stop_execution());
    ASSERT_EQ(wait_b.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(wait_b.get());
    EXPECT_EQ(b.clock.elapsed(), 0s);
}

}  // namespace
