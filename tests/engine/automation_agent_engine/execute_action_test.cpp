// Arms of execute_action that need no desktop: waiting, the kinds this build
// does not perform yet, and the refusals.
#include "engine/automation_agent_engine/execute_action.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/automation_agent_engine/desktop_actions.hpp"
#include "engine/automation_agent_engine/step_history.hpp"
#include "engine/wait/settle_wait.hpp"
#include "support/run_state_reset.hpp"
#include "support/test_run.hpp"

namespace {

using namespace std::chrono_literals;
using namespace engine::automation_agent_engine;
using engine::types::ActionType;
using engine::types::AgentAction;
using Parameters = std::map<std::string, std::string>;

// Past the cap a wait waits the cap and says so, however large the number:
// also past the signed and the unsigned 64-bit range.
TEST(ExecuteAction, WaitTimeWaitsItsWholeSecondsOnceAtMostFiveMinutes) {
    // Each case gives the wait_time text, the seconds waited and whether the cap note is expected.
    // "2.5", "-1" and " 2" are not plain whole numbers and each waits 1s, "0" waits nothing, and
    // every value above 300, even past the 64-bit range, waits 300s with the note.
    const struct {
        std::string text;
        std::chrono::seconds seconds;
        bool capped;
    } cases[] = {
        {"2", 2s, false},
        {"2.5", 1s, false},
        {"-1", 1s, false},
        {" 2", 1s, false},
        {"0", 0s, false},
        {"300", 300s, false},
        {"301", 300s, true},
        {"100000", 300s, true},
        {"9223372036854775807", 300s, true},
        {"9223372036854775808", 300s, true},
        {"18446744073709551615", 300s, true},
        {"99999999999999999999999", 300s, true},
    };
    // Each case gets a fresh TestRun with an auto-advancing clock, so a sleep moves the test clock
    // at once instead of taking real time.
    for (const auto& [text, seconds, capped] : cases) {
        test_support::TestRun run({.auto_advance = true});
        const AgentAction action{ActionType::WaitTime, {}, {}, Parameters{{"wait_time", text}}};
        // The start time is read before the action so the check below covers both execute_action
        // and the settle wait.
        const auto start = run.clock.steady_now();
        auto waited = execute_action(run.context, action);
        ASSERT_TRUE(waited.has_value());
        EXPECT_EQ(*waited, fmt::format("Waited {}s{}", seconds.count(),
                                       capped ? " (the longest wait; more was asked)" : ""))
            << text;
        // smart_wait_after_action is called as the engine would after the action, to show it adds
        // no time of its own.
        auto settled = engine::wait::smart_wait_after_action(run.context, action, {}, nullptr);
        ASSERT_TRUE(settled.has_value());
        // For example, "2" moves the clock by exactly 2s in total, so the settle wait after a
        // WaitTime waited 0s.
        EXPECT_EQ(run.clock.steady_now() - start, seconds) << text << ": the settle wait does not wait again";
    }
}

// A wait that a stop cut short reports the time it really waited.
TEST(ExecuteAction, AStopEndsAWaitThatReportsTheTimeWaited) {
    {
        // Stop is requested before the action starts: the wait returns at once reporting 0s and
        // the clock does not move.
        test_support::TestRun run;
        run.stop.request_stop();
        const auto start = run.clock.steady_now();
        auto waited =
            execute_action(run.context, {ActionType::WaitTime, {}, {}, Parameters{{"wait_time", "300"}}});
        EXPECT_EQ(waited.value_or(""), "Waited 0s of 300s before a stop");
        EXPECT_EQ(run.clock.steady_now(), start);
    }
    test_support::TestRun run;
    // Starts as a failure, so if the thread never assigns a result, value_or("") yields an empty
    // string and the check fails.
    core::Result<std::string> waited = core::fail("not finished");
    // This run has no auto-advance, so the wait blocks until the clock moves or a stop arrives; it
    // runs on its own thread for that reason.
    std::thread waiting([&] {
        waited = execute_action(run.context, {ActionType::WaitTime, {}, {}, Parameters{{"wait_time", "300"}}});
    });
    // Waiting until one sleeper is registered makes sure the advance lands during the wait and not
    // before it begins.
    ASSERT_TRUE(run.clock.wait_for_sleepers(1));
    // 7500ms is reported as "7s": only whole seconds count.
    run.clock.advance(7500ms);
    run.stop.request_stop();
    waiting.join();
    EXPECT_EQ(waited.value_or(""), "Waited 7s of 300s before a stop");
}

TEST(ExecuteAction, KindsThatCannotRunHereFailWithTheirReason) {
    // Clears shared run state so Stuck finds no execution state left over from an earlier test.
    test_support::reset_run_state();
    test_support::TestRun run;
    EXPECT_EQ(execute_action(run.context, {ActionType::PowerPointCommand}).error(),
              "PowerPoint commands are only available on Windows");
    EXPECT_EQ(execute_action(run.context, {ActionType::Stuck}).error(),
              "No execution state available for replan");
}

TEST(ExecuteAction, MissingInputs) {
    test_support::TestRun run;
    // Each case leaves out one input, and the error names the check that fails first. "A|||B|||C"
    // splits on "|||" into three elements against two texts from "a|||b", giving the mismatch
    // message with 3 and 2.
    const std::pair<AgentAction, std::string> cases[] = {
        {{ActionType::LaunchApp}, "App name is required for LaunchApp action"},
        {{ActionType::ClickElement, "Mail"},
         "App name and target element are required for ClickElement action"},
        {{ActionType::TypeText, "Mail", "P"},
         "App name, target element, and parameters are required for TypeText action"},
        {{ActionType::TypeText, "Mail", "P", Parameters{}}, "Text parameter is required for TypeText action"},
        {{ActionType::TypeText, "Mail", "A|||B|||C", Parameters{{"text", "a|||b"}}},
         "Mismatch between number of elements (3) and texts (2)"},
        {{ActionType::NavigateURL, "Mail", "P", Parameters{}},
         "URL parameter is required for NavigateURL action"},
        {{ActionType::PressKey, "Mail"}, "App name and parameters are required for PressKey action"},
        {{ActionType::PressKey, "Mail", {}, Parameters{}}, "Key parameter is required for PressKey action"},
    };
    for (const auto& [action, error] : cases) EXPECT_EQ(execute_action(run.context, action).error(), error);
    // FullText needs no inputs and returns a fixed message.
    EXPECT_EQ(execute_action(run.context, {ActionType::FullText}).value_or(""), "FullText handled");
}

// A click list pauses between its clicks: past its bound an action is refused
// before anything is launched, typed or clicked.
TEST(ExecuteAction, ElementListsPastTheirBoundAreRefused) {
    test_support::TestRun run;
    // Joins count copies of piece with "|||"; a count of 1 gives piece alone.
    const auto joined = [](std::size_t count, const std::string& piece) {
        std::string out = piece;
        for (std::size_t i = 1; i < count; ++i) out += "|||" + piece;
        return out;
    };
    const std::string too_many = fmt::format(
        "Too many elements in one action: {} (at most {}); split the work into several actions",
        kMostElementsPerAction + 1, kMostElementsPerAction);
    // The TypeText case gives as many texts as elements, so the count mismatch cannot be what
    // refuses it; only the bound does.
    const std::pair<AgentAction, std::string> cases[] = {
        {{ActionType::ClickElement, "Ghost", joined(kMostElementsPerAction + 1, "P")}, too_many},
        {{ActionType::TypeText, "Ghost", joined(kMostElementsPerAction + 1, "P"),
          Parameters{{"text", joined(kMostElementsPerAction + 1, "a")}}},
         too_many},
    };
    for (const auto& [action, error] : cases)
        EXPECT_EQ(execute_action(run.context, action).error(), error) << engine::types::to_string(action.action_type);
}

}  // namespace
