/*
 * Tests token accounting. A stateless call goes to a process-wide standalone tally when no run
 * session exists, and into the running session's usage when one does. Counters clamp at the
 * `int64` limits instead of wrapping. The fixture creates and clears the shared `LLM_SESSION` slot
 * under its mutex, so a run started in one test does not leak into the next.
 */
#include "engine/usage_tracker.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace {

namespace ut = engine::usage_tracker;
using ut::Provider;
using ut::TokenUsage;

class UsageTracker : public ::testing::Test {
protected:
    // Clearing the session after each test keeps a later test from finding a run and skipping the
    // tally.
    void TearDown() override {
        std::lock_guard lock(ut::LLM_SESSION().mutex);
        ut::LLM_SESSION().session.reset();
    }
    static void start_run() {
        std::lock_guard lock(ut::LLM_SESSION().mutex);
        ut::LLM_SESSION().session.emplace("run", "SYS", "go");
    }
};

TEST_F(UsageTracker, StatelessCallWithoutARunGoesToTheTally) {
    // The tally is process-wide and never reset here, so only the change across the call is
    // checked.
    const auto before = ut::snapshot_standalone_tally();
    // The fields are in the order input, output, cache read and cache creation. The call also adds
    // one API call.
    ut::record_stateless_call(Provider::Gemini, {10, 5, 2, 1});
    const auto after = ut::snapshot_standalone_tally();
    EXPECT_EQ(after.usage.input_tokens - before.usage.input_tokens, 10);
    EXPECT_EQ(after.usage.output_tokens - before.usage.output_tokens, 5);
    EXPECT_EQ(after.usage.cache_read_tokens - before.usage.cache_read_tokens, 2);
    EXPECT_EQ(after.usage.cache_creation_tokens - before.usage.cache_creation_tokens, 1);
    EXPECT_EQ(after.usage.api_calls - before.usage.api_calls, 1);
    EXPECT_EQ(after.last_provider, Provider::Gemini);
}

TEST_F(UsageTracker, StatelessCallDuringARunIsFoldedIntoItsSession) {
    start_run();
    const auto before = ut::snapshot_standalone_tally();
    ut::record_stateless_call(Provider::Claude, {100, 20, 7, 3});
    // Recording into a session leaves the standalone tally untouched.
    EXPECT_EQ(ut::snapshot_standalone_tally(), before);
    std::lock_guard lock(ut::LLM_SESSION().mutex);
    EXPECT_EQ(ut::LLM_SESSION().session->usage, (TokenUsage{100, 20, 7, 3, 1}));
}

TEST_F(UsageTracker, SessionCountersSaturate) {
    start_run();
    const auto max = std::numeric_limits<std::int64_t>::max();
    {
        std::lock_guard lock(ut::LLM_SESSION().mutex);
        auto& usage = ut::LLM_SESSION().session->usage;
        // Adding 5 to `max - 1` must clamp to `max`, and an `api_calls` count already at `max`
        // must stay there.
        usage.input_tokens = max - 1;
        usage.api_calls = max;
    }
    ut::record_stateless_call(Provider::OpenAI, {5, 0, 0, 0});
    std::lock_guard lock(ut::LLM_SESSION().mutex);
    EXPECT_EQ(ut::LLM_SESSION().session->usage.input_tokens, max);
    EXPECT_EQ(ut::LLM_SESSION().session->usage.api_calls, max);
}

TEST(TokenUsage, SumsStopAtTheLimits) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // This checks clamping in both directions: `min + 1` plus -5 stops at `min`, and 0 plus `max`
    // is exactly `max`.
    TokenUsage sum{max - 3, 7, min + 1, 0, 2};
    sum += TokenUsage{10, 3, -5, max, 1};
    EXPECT_EQ(sum, (TokenUsage{max, 10, min, max, 3}));
}

}  // namespace
