// Waiting for the screen to settle, on a manual clock with scripted states.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/wait/wait_for_conditions.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "support/scoped_desktop.hpp"
#include "support/test_run.hpp"

using namespace engine::wait;
using engine::types::AppState;
using std::chrono::milliseconds;

namespace {

// Each element is labelled "[i] AXButton item", so only the count and the app name tell the states
// apart.
AppState state(std::size_t elements, std::string app = "Editor", std::optional<std::string> pid = std::nullopt) {
    AppState s;
    for (std::size_t i = 0; i < elements; ++i) s.elements.push_back("[" + std::to_string(i) + "] AXButton item");
    s.active_app = std::move(app);
    s.pid = std::move(pid);
    return s;
}

// Hands out the scripted states in turn (the last one again when they run out)
// and counts the observations.
struct ScriptedObservations {
    std::vector<AppState> states;
    std::size_t calls = 0;
    StateProvider provider() {
        return [this]() -> core::Result<AppState> {
            // `calls` counts every observation, while the index stays on the last state. `states`
            // must not be empty.
            std::size_t i = std::min(calls++, states.size() - 1);
            return states[i];
        };
    }
};

// The waits sleep on the test's own thread, so its clock moves by itself.
class Wait : public ::testing::Test {
protected:
    core::Result<AppState> wait(std::span<const WaitCondition> conditions, milliseconds max_wait,
                                milliseconds poll_interval, const StateProvider& provider) {
        // All waits share the fixture's run context, so the clock, the stop request and the
        // elapsed time are read from `run_`.
        return wait_for_conditions(run_.context, conditions, max_wait, poll_interval, provider);
    }
    test_support::TestRun run_{{.auto_advance = true}};
};

}  // namespace

// With no conditions, the wait makes one observation and takes no time.
TEST_F(Wait, EmptyListReturnsTheFirstStateAtOnce) {
    ScriptedObservations seen{{state(4)}};
    auto result = wait({}, milliseconds(5000), milliseconds(100), seen.provider());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->elements.size(), 4u);
    EXPECT_EQ(seen.calls, 1u);
    EXPECT_EQ(run_.clock.elapsed(), milliseconds(0));
}

// A zero limit makes no observation at all, so there is no state to return and the wait fails with
// this text.
TEST_F(Wait, ZeroMaxWaitObservesNothing) {
    ScriptedObservations seen{{state(4)}};
    std::vector<WaitCondition> conditions{MinimumWait{milliseconds(10)}};
    auto result = wait(conditions, milliseconds(0), milliseconds(100), seen.provider());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No app state available after timeout");
    EXPECT_EQ(seen.calls, 0u);
}

TEST_F(Wait, ProviderErrorEndsTheWait) {
    std::vector<WaitCondition> conditions{MinimumWait{milliseconds(500)}};
    // A provider error passes through unchanged as the wait's error.
    auto result = wait(conditions, milliseconds(5000), milliseconds(100),
                                      [] { return core::Result<AppState>(core::fail("no front app")); });
    EXPECT_EQ(result.error(), "no front app");
}

TEST_F(Wait, DomStableGivesUpOnTheThirdFailure) {
    // The count rises on every observation, so the 1000 ms stability never holds. The wait returns
    // success after the third observation, with that observation's 15 elements.
    ScriptedObservations seen{{state(5), state(10), state(15), state(20), state(25)}};
    std::vector<WaitCondition> conditions{DomStable{1000}};
    auto result = wait(conditions, milliseconds(10000), milliseconds(100), seen.provider());
    ASSERT_TRUE(result);
    EXPECT_EQ(seen.calls, 3u);
    EXPECT_EQ(result->elements.size(), 15u);
}

TEST_F(Wait, BrowsersWithTenElementsSettleAfter200Ms) {
    struct Case {
        std::string app;
        std::size_t elements;
        std::size_t observations;
    };
    // At a 250 ms poll, Chrome with 10 elements and Safari with 12 finish on the second
    // observation. Chrome with 9 elements, and the non-browser Editor with 10, need a third. This
    // holds even though the stability threshold is 5000 ms.
    for (const auto& c : std::vector<Case>{{"Google Chrome", 10, 2}, {"Google Chrome", 9, 3}, {"Editor", 10, 3},
                                           {"Safari", 12, 2}}) {
        SCOPED_TRACE(c.app + " " + std::to_string(c.elements));
        ScriptedObservations seen{{state(c.elements, c.app)}};
        std::vector<WaitCondition> conditions{DomStable{5000}};
        ASSERT_TRUE(wait(conditions, milliseconds(60000), milliseconds(250), seen.provider()));
        EXPECT_EQ(seen.calls, c.observations);
    }
}

TEST_F(Wait, ConditionsOnCountsAndTexts) {
    struct Case {
        std::string name;
        WaitCondition condition;
        std::vector<AppState> states;
        std::size_t observations;  // until it holds; 0: never holds within the wait
    };
    AppState saved = state(2);
    saved.elements.push_back("[3] AXStaticText Saved!");
    // A drop to 0 does not count as a change, so 4, 0, 5 holds only at 5. The delta case needs at
    // least 4 + 3 = 7. Matching ignores case, so "saved" finds "Saved!". An empty selector is
    // present once any element exists and is never absent. A 250 ms minimum wait at a 100 ms poll
    // is first met at the observation at 300 ms, the fourth.
    for (const auto& c : std::vector<Case>{
             {"count changed", ElementCountChanged{4}, {state(4), state(0), state(5)}, 3},
             {"count delta", ElementCountDelta{4, 3}, {state(5), state(6), state(7)}, 3},
             {"present, any case", ElementPresent{"saved"}, {state(2), saved}, 2},
             {"empty selector present", ElementPresent{""}, {state(0), state(1)}, 2},
             {"not present", ElementNotPresent{"Saved"}, {saved, state(2)}, 2},
             {"empty selector not present", ElementNotPresent{""}, {state(1), state(1)}, 0},
             {"minimum wait", MinimumWait{milliseconds(250)}, {state(1)}, 4},
             {"met once stays met", ElementPresent{"Saved"}, {saved, state(1)}, 1},
         }) {
        SCOPED_TRACE(c.name);
        ScriptedObservations seen{c.states};
        std::vector<WaitCondition> conditions{c.condition};
        auto result = wait(conditions, milliseconds(1000), milliseconds(100), seen.provider());
        ASSERT_TRUE(result);
        if (c.observations) {
            EXPECT_EQ(seen.calls, c.observations);
        } else {
            // A 1000 ms limit at a 100 ms poll allows 10 observations. Running out of time still
            // returns success with the last state.
            EXPECT_EQ(seen.calls, 10u);  // polled until the maximum wait
        }
    }
}

TEST_F(Wait, NetworkIdleFollowsTheLastCountChangeSeenByDomStable) {
    ScriptedObservations seen{{state(5), state(9), state(9), state(9), state(9), state(9)}};
    // The 10000 ms stability is never met within the wait, so NetworkIdle is what ends it.
    std::vector<WaitCondition> conditions{DomStable{10000}, NetworkIdle{250}};
    ASSERT_TRUE(wait(conditions, milliseconds(5000), milliseconds(100), seen.provider()));
    // DomStable, still unmet, sees the jump at the second observation (t = 100 ms);
    // idle is more than 250 ms after that, at the fifth (t = 400 ms).
    EXPECT_EQ(seen.calls, 5u);
}

TEST_F(Wait, LargeTreesAreFollowedByQuickCounts) {
    // The application behind pid 700 shows 30 elements in its top levels.
    nlohmann::json buttons = nlohmann::json::array();
    // The window and its 29 buttons make the 30 elements that the quick count finds for pid 700.
    for (int i = 0; i < 29; ++i) buttons.push_back({{"role", "AXButton"}, {"title", std::to_string(i)}});
    nlohmann::json fixture = {
        {"applications", {{{"name", "Big"}, {"pid", 700}, {"windows", {{{"role", "AXWindow"}, {"children", buttons}}}}}}}};
    test_support::ScopedDesktop desktop(platform::desktop::SimulatedDesktop::from_json_text(fixture.dump()).value());
    struct Case {
        std::size_t first_count;
        std::size_t observations;
    };
    // 25 is within 20 of the quick count 30: the cached state serves; 51 is not.
    for (const auto& c : std::vector<Case>{{25, 1}, {51, 2}}) {
        // The pid is given as the string "700" to match the fixture's application.
        ScriptedObservations seen{{state(c.first_count, "Big", "700"), state(30, "Big", "700")}};
        std::vector<WaitCondition> conditions{ElementCountChanged{c.first_count}};
        ASSERT_TRUE(wait(conditions, milliseconds(5000), milliseconds(100), seen.provider()));
        EXPECT_EQ(seen.calls, c.observations) << c.first_count;
    }
}

TEST_F(Wait, AskedWaitsAreCappedAndStopOnRequest) {
    ScriptedObservations seen{{state(3)}};
    std::vector<WaitCondition> conditions{MinimumWait{std::chrono::hours(2)}};
    // Both the 10-hour limit and the 2-hour minimum exceed `max_wait_cap`. The clock stops exactly
    // at the cap, and the result is still success.
    auto capped = wait(conditions, std::chrono::hours(10), milliseconds(1000), seen.provider());
    ASSERT_TRUE(capped);
    EXPECT_EQ(run_.clock.elapsed(), max_wait_cap);

    ScriptedObservations stopping{{state(3)}};
    // A stop requested during the first observation ends the wait right after it, with success and
    // that single state.
    auto provider = [&]() -> core::Result<AppState> {
        run_.stop.request_stop();
        return stopping.provider()();
    };
    auto stopped = wait(conditions, milliseconds(30000), milliseconds(1000), provider);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopping.calls, 1u);
}
