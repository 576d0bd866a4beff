// The settle wait after an action: its policy per kind, and what a failed
// condition wait gives.
#include "engine/wait/settle_wait.hpp"

#include <gtest/gtest.h>

#include "support/test_run.hpp"

namespace {

using namespace std::chrono_literals;
using engine::types::ActionType;
using engine::types::AgentAction;
using engine::types::AppState;
using Parameters = std::map<std::string, std::string>;
namespace wait = engine::wait;

// Renders conditions through `debug_text` so the table can compare readable strings.
std::vector<std::string> names(const std::vector<wait::WaitCondition>& conditions) {
    std::vector<std::string> out;
    for (const auto& c : conditions) out.push_back(wait::debug_text(c));
    return out;
}

TEST(SettleWait, PolicyPerKind) {
    // Arc with 7 elements counts as a browser here, which is why the delta conditions start from
    // 7.
    AppState browser;
    browser.active_app = "Arc";
    browser.elements.assign(7, "line");
    struct Case {
        const char* name;
        AgentAction action;
        std::chrono::milliseconds sleep, max_wait, poll;
        std::vector<std::string> conditions;
        bool ends;
    };
    // Each row gives the sleep, the condition wait limit, the poll interval, the conditions and
    // whether a failed wait ends the loop. For LaunchApp, counting starts from 0 rather than 7,
    // and Arc gets 2000 ms against 750 ms for other browsers. The `cmd+shift+t` key gets only a
    // 600 ms minimum wait. Enter and a missing key wait like a click but sleep 1400 ms. WaitTime
    // sleeps 0 ms with a `wait_time` parameter and 100 ms without one.
    const Case cases[] = {
        {"click",
         {ActionType::ClickElement},
         2000ms,
         1500ms,
         800ms,
         {"DomStable { threshold_ms: 800 }"},
         false},
        {"url",
         {ActionType::NavigateURL},
         2000ms,
         1000ms,
         500ms,
         {"ElementCountDelta { from: 7, min_delta: 10 }", "DomStable { threshold_ms: 500 }",
          "MinimumWait { duration: 500ms }"},
         true},
        {"search",
         {ActionType::GoogleSearch},
         3000ms,
         1000ms,
         500ms,
         {"ElementCountDelta { from: 7, min_delta: 10 }", "DomStable { threshold_ms: 500 }",
          "MinimumWait { duration: 500ms }"},
         true},
        {"launch browser",
         {ActionType::LaunchApp, {}, {}, Parameters{{"app", "Google Chrome"}}},
         0ms,
         750ms,
         100ms,
         {"ElementCountChanged { from: 0 }", "DomStable { threshold_ms: 300 }",
          "MinimumWait { duration: 300ms }"},
         true},
        {"launch Arc",
         {ActionType::LaunchApp, {}, {}, Parameters{{"app", "Arc"}}},
         0ms,
         2000ms,
         100ms,
         {"ElementCountChanged { from: 0 }", "DomStable { threshold_ms: 300 }",
          "MinimumWait { duration: 300ms }"},
         true},
        {"typing", {ActionType::TypeText}, 300ms, 0ms, 0ms, {}, false},
        {"wait 5", {ActionType::WaitTime, {}, {}, Parameters{{"wait_time", "5"}}}, 0ms, 0ms, 0ms, {}, false},
        {"wait", {ActionType::WaitTime}, 100ms, 0ms, 0ms, {}, false},
        {"save key",
         {ActionType::PressKey, {}, {}, Parameters{{"key", "cmd+shift+t"}}},
         0ms,
         2000ms,
         500ms,
         {"MinimumWait { duration: 600ms }"},
         true},
        {"tab in Arc",
         {ActionType::PressKey, {}, {}, Parameters{{"key", "tab"}}},
         2000ms,
         1000ms,
         500ms,
         {"ElementCountDelta { from: 7, min_delta: 10 }", "DomStable { threshold_ms: 500 }",
          "MinimumWait { duration: 500ms }"},
         true},
        {"Enter",
         {ActionType::PressKey, {}, {}, Parameters{{"key", "Enter"}}},
         1400ms,
         1500ms,
         800ms,
         {"DomStable { threshold_ms: 800 }"},
         false},
        {"no key", {ActionType::PressKey}, 1400ms, 1500ms, 800ms, {"DomStable { threshold_ms: 800 }"}, false},
        {"memory", {ActionType::MemorySave}, 0ms, 0ms, 0ms, {}, false},
        {"takeover", {ActionType::RequestTakeover}, 0ms, 0ms, 0ms, {}, false},
        {"terminal", {ActionType::TerminalRun}, 300ms, 0ms, 0ms, {}, false},
    };
    for (const auto& c : cases) {
        const auto policy = wait::settle_policy(c.action, browser);
        EXPECT_EQ(policy.sleep, c.sleep) << c.name;
        EXPECT_EQ(names(policy.conditions), c.conditions) << c.name;
        // With no conditions, `max_wait`, `poll` and `failure_ends_the_loop` are left unchecked.
        if (c.conditions.empty()) continue;
        EXPECT_EQ(policy.max_wait, c.max_wait) << c.name;
        EXPECT_EQ(policy.poll, c.poll) << c.name;
        EXPECT_EQ(policy.failure_ends_the_loop, c.ends) << c.name;
    }
    // The same tab key in a non-browser app starts with ElementCountChanged from 0 instead of the
    // browser's delta check.
    AppState notes;
    notes.active_app = "Notes";
    EXPECT_EQ(
        names(
            wait::settle_policy({ActionType::PressKey, {}, {}, Parameters{{"key", "tab"}}}, notes).conditions)
            .front(),
        "ElementCountChanged { from: 0 }");
    // MemorySave yields only a log line explaining why it does not wait.
    EXPECT_EQ(wait::settle_policy({ActionType::MemorySave}, notes).log_lines,
              std::vector<std::string>{"No wait after MemorySave - UI unchanged"});
}

TEST(SettleWait, AFailedObservationIsSwallowedAfterAClickAndEndsTheLoopAfterANavigation) {
    // With auto-advance, each sleep moves the manual clock at once, so elapsed time can be checked
    // without real waiting.
    test_support::TestRun run({.auto_advance = true});
    const auto failing = []() -> core::Result<AppState> { return core::fail("observation failed"); };
    const auto start = run.clock.steady_now();
    // After a click, a failing observation gives success with no state, and at least the click's
    // 2000 ms sleep has passed.
    auto after_click = wait::smart_wait_after_action(run.context, {ActionType::ClickElement}, {}, failing);
    ASSERT_TRUE(after_click.has_value()) << after_click.error();
    EXPECT_FALSE(after_click->has_value());
    EXPECT_GE(run.clock.steady_now() - start, 2000ms);

    // A navigation ends the loop on failure, so the observation error is returned as is.
    auto after_url = wait::smart_wait_after_action(run.context, {ActionType::NavigateURL}, {}, failing);
    ASSERT_FALSE(after_url.has_value());
    EXPECT_EQ(after_url.error(), "observation failed");

    AppState fresh;
    fresh.elements = {"a"};
    // With a working observer, the LaunchApp wait returns the state it observed.
    auto launched = wait::smart_wait_after_action(run.context, {ActionType::LaunchApp}, {},
                                                  [&]() -> core::Result<AppState> { return fresh; });
    ASSERT_TRUE(launched.has_value());
    ASSERT_TRUE(launched->has_value());
    EXPECT_EQ((*launched)->elements, fresh.elements);
}

}  // namespace
