// Detection of an executor that keeps asking for a new plan, on the test clock.
#include "engine/agent_mode_engine/plan_loop.hpp"

#include <gtest/gtest.h>

#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace engine::agent_mode_engine;
using namespace std::chrono_literals;

// The scoped manual clock only moves when a test calls advance, so every time span below is exact.
class PlanLoop : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_run_state(); }
    void TearDown() override { test_support::reset_run_state(); }

    std::optional<std::string> call(const std::string& reason) { return track_plan_call(reason, "summary"); }

    test_support::ScopedManualClock clock;
};

// Calls come at 0s, 0.4s and 0.9s, and a span of 0.9s is reported in whole seconds as 0s. The
// reason is shown in a normalised lowercase form. The fourth call at 20.9s makes the last three
// span 20.5s, reported as 20s.
TEST_F(PlanLoop, ThreeSimilarReasonsWithinAMinute) {
    EXPECT_EQ(call("Stuck on login page"), std::nullopt);
    clock->advance(400ms);
    EXPECT_EQ(call("stuck on the login page again"), std::nullopt);
    clock->advance(500ms);
    EXPECT_EQ(
        call("Login page stuck"),
        "PLAN loop detected: executor called PLAN 3 times in 0s with similar reason: 'login page stuck'");
    clock->advance(20s);
    EXPECT_EQ(
        call("LOGIN PAGE STUCK"),
        "PLAN loop detected: executor called PLAN 3 times in 20s with similar reason: 'login page stuck'")
        << "a report does not clear the history";
}

// Each case starts from an empty history. With 30s spacing the calls land at 0s, 30s and 60s, a
// span of a full minute, and no loop is reported. A differing middle reason, or short words that
// differ, also prevent a report, while identical short reasons match regardless of case.
TEST_F(PlanLoop, NoLoop) {
    struct Case {
        const char* what;
        std::vector<const char*> reasons;
        std::chrono::seconds spacing;
    };
    const Case cases[] = {
        {"over a minute", {"Stuck on login page", "stuck on the login page again", "Login page stuck"}, 30s},
        {"a differing middle reason",
         {"Stuck on login page", "cookie banner blocks", "Login page stuck"},
         1s},
        {"short words that differ", {"go to it", "go to it", "go on it"}, 1s},
    };
    for (const auto& c : cases) {
        clear_plan_history();
        std::optional<std::string> last;
        for (const char* reason : c.reasons) {
            last = call(reason);
            clock->advance(c.spacing);
        }
        EXPECT_EQ(last, std::nullopt) << c.what;
    }
    clear_plan_history();
    call("go to it");
    call("go to it");
    EXPECT_NE(call("Go To It"), std::nullopt) << "short-word reasons are similar when identical";
}

// The history holds at most ten calls, so an eleventh drops "reason number 0". Clearing forgets
// the two earlier matching calls, so three fresh calls are needed before a loop is reported again.
TEST_F(PlanLoop, TheHistoryKeepsTenAndAClearForgetsThem) {
    for (int i = 0; i < 11; ++i) call("reason number " + std::to_string(i));
    {
        std::lock_guard lock(PLAN_CALL_HISTORY().mutex);
        ASSERT_EQ(PLAN_CALL_HISTORY().value.size(), 10u);
        EXPECT_EQ(PLAN_CALL_HISTORY().value.front().reason, "reason number 1");
    }
    call("Stuck on login page");
    call("Stuck on login page");
    clear_plan_history();
    EXPECT_EQ(call("Stuck on login page"), std::nullopt);
    EXPECT_EQ(call("Stuck on login page"), std::nullopt);
    EXPECT_NE(call("Stuck on login page"), std::nullopt);
}

}  // namespace
