#include "engine/usage_tracker.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace {

namespace ut = engine::usage_tracker;

class UsageTracker : public ::testing::Test {
protected:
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
    const auto before = ut::snapshot_standalone_tally();
    ut::record_stateless_call("gemini", 10, 5, 2, 1);
    const auto after = ut::snapshot_standalone_tally();
    EXPECT_EQ(after.input_tokens - before.input_tokens, 10u);
    EXPECT_EQ(after.output_tokens - before.output_tokens, 5u);
    EXPECT_EQ(after.cache_read_tokens - before.cache_read_tokens, 2u);
    EXPECT_EQ(after.cache_creation_tokens - before.cache_creation_tokens, 1u);
    EXPECT_EQ(after.calls - before.calls, 1u);
    EXPECT_EQ(after.last_provider, "gemini");
}

TEST_F(UsageTracker, StatelessCallDuringARunIsFoldedIntoItsSession) {
    start_run();
    const auto before = ut::snapshot_standalone_tally();
    ut::record_stateless_call("claude", 100, 20, 7, 3);
    EXPECT_EQ(ut::snapshot_standalone_tally(), before);
    std::lock_guard lock(ut::LLM_SESSION().mutex);
    const auto& s = *ut::LLM_SESSION().session;
    EXPECT_EQ(s.total_input_tokens, 100u);
    EXPECT_EQ(s.total_output_tokens, 20u);
    EXPECT_EQ(s.cache_read_tokens, 7u);
    EXPECT_EQ(s.cache_creation_tokens, 3u);
    EXPECT_EQ(s.api_calls, 1u);
}

TEST_F(UsageTracker, SessionCountersSaturate) {
    start_run();
    const auto max = std::numeric_limits<std::uint32_t>::max();
    {
        std::lock_guard lock(ut::LLM_SESSION().mutex);
        auto& s = *ut::LLM_SESSION().session;
        s.total_input_tokens = max - 1;
        s.api_calls = max;
    }
    ut::record_stateless_call("openai", 5, 0, 0, 0);
    std::lock_guard lock(ut::LLM_SESSION().mutex);
    EXPECT_EQ(ut::LLM_SESSION().session->total_input_tokens, max);
    EXPECT_EQ(ut::LLM_SESSION().session->api_calls, max);
}

TEST(AddSaturating, StopsAtTheMaximum) {
    std::uint64_t big = std::numeric_limits<std::uint64_t>::max() - 3;
    ut::add_saturating(big, 10);
    EXPECT_EQ(big, std::numeric_limits<std::uint64_t>::max());
    std::uint32_t small = 7;
    ut::add_saturating(small, 3);
    EXPECT_EQ(small, 10u);
}

}  // namespace
