/*
 * Decides how to wait after an action for the screen to settle, then performs that wait.
 * settle_policy chooses a SettlePolicy from the action's kind. For key presses it also looks at
 * the key and the front application, and for launches at the requested application. The policy
 * holds the lines to log, a fixed sleep, the conditions to poll, a limit and a poll period, and
 * whether a failed wait is an error. smart_wait_after_action logs the lines, sleeps, and then
 * polls through wait_for_conditions with the refresh provider. It returns the fresh state,
 * nothing, or that error.
 */
#include "engine/wait/settle_wait.hpp"

#include <fmt/format.h>

#include <string_view>

#include "core/debug_text.hpp"
#include "core/log.hpp"
#include "engine/wait/module_log.hpp"

namespace engine::wait {
namespace {

using namespace std::chrono_literals;
using types::ActionType;
using types::AgentAction;

// A missing map and a missing key both give none; a found value is returned as a copy.
std::optional<std::string> parameter(const AgentAction& action, const std::string& key) {
    if (!action.parameters) return std::nullopt;
    const auto found = action.parameters->find(key);
    if (found == action.parameters->end()) return std::nullopt;
    return found->second;
}

// A case-sensitive substring test, so "Google Chrome" matches "Chrome".
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

// Shared by URL navigation, search and browser Tab/Return/Enter. They differ only in the first log
// line, the sleep and any extra lines. `from` is the element count before the action, against
// which the growth of 10 is measured.
SettlePolicy navigation(std::string first_line, std::chrono::milliseconds sleep, std::size_t from,
                        std::vector<std::string> extra_lines = {}) {
    SettlePolicy policy{.log_lines = {std::move(first_line)},
                        .sleep = sleep,
                        .conditions = {ElementCountDelta{.from = from, .min_delta = 10},
                                       DomStable{.threshold_ms = 500}, MinimumWait{.duration = 500ms}},
                        .max_wait = 1000ms,
                        .poll = 500ms,
                        .failure_ends_the_loop = true};
    // Extra lines are logged after the first one, in the order given.
    for (auto& line : extra_lines) policy.log_lines.push_back(std::move(line));
    return policy;
}

SettlePolicy key_press(const AgentAction& action, const types::AppState& step_state) {
    const auto key = parameter(action, "key");
    const std::size_t count = step_state.elements.size();
    // The save keys are found anywhere in the key text; the navigation keys below must match
    // exactly.
    if (key && (key->find("cmd+enter") != std::string::npos || key->find("cmd+s") != std::string::npos))
        return {.log_lines = {"Smart wait after save key: waiting for dialog to process"},
                .conditions = {MinimumWait{.duration = 600ms}},
                .max_wait = 2000ms,
                .poll = 500ms,
                .failure_ends_the_loop = true};
    if (key && (*key == "tab" || *key == "return" || *key == "enter")) {
        // The front application's name decides whether the key counts as browser navigation, for
        // example "Google Chrome" or "Arc".
        if (contains_any(step_state.active_app.value_or(""), {"Chrome", "Safari", "Firefox", "Edge", "Arc"}))
            return navigation(
                "Smart wait after navigation key in browser: waiting for page load (2000ms + stability)",
                2000ms, count);
        return {.log_lines = {"Smart wait after navigation key: waiting for changes"},
                .conditions = {ElementCountChanged{.from = count}, DomStable{.threshold_ms = 500},
                               MinimumWait{.duration = 500ms}},
                .max_wait = 2000ms,
                .poll = 500ms,
                .failure_ends_the_loop = true};
    }
    // Any other key sleeps 1400 ms and then polls for stability. Without failure_ends_the_loop, a
    // wait that is not met yields no state rather than an error.
    return {.log_lines = {"Smart wait after key press: waiting for DOM stability"},
            .sleep = 1400ms,
            .conditions = {DomStable{.threshold_ms = 800}},
            .max_wait = 1500ms,
            .poll = 800ms};
}

// Sleep only, with no conditions, so smart_wait_after_action returns nothing right after the 300
// ms.
SettlePolicy minimal(std::string line) { return {.log_lines = {std::move(line)}, .sleep = 300ms}; }

}  // namespace

SettlePolicy settle_policy(const AgentAction& action, const types::AppState& step_state) {
    switch (action.action_type) {
        case ActionType::ClickElement:
            return {.log_lines = {"Smart wait after click: waiting for DOM stability or element change",
                                  fmt::format("Click wait time: {}ms for app: {}", 2000,
                                              core::debug_text::optional(step_state.active_app))},
                    .sleep = 2000ms,
                    .conditions = {DomStable{.threshold_ms = 800}},
                    .max_wait = 1500ms,
                    .poll = 800ms};
        case ActionType::NavigateURL:
        case ActionType::GoogleSearch: {
            // A search sleeps 3000 ms and a URL 2000 ms before the shared navigation polling
            // starts.
            const auto sleep = action.action_type == ActionType::GoogleSearch ? 3000ms : 2000ms;
            return navigation("Smart wait after URL navigation: waiting for page load", sleep,
                              step_state.elements.size(),
                              {fmt::format("Initial navigation wait: {}ms", sleep.count())});
        }
        case ActionType::LaunchApp: {
            // Uses the "app" parameter being launched, not the front application, and its list has
            // no "Arc". A browser gets a limit of 750 ms instead of 2000 ms.
            const bool browser =
                contains_any(parameter(action, "app").value_or(""), {"Chrome", "Safari", "Firefox", "Edge"});
            return {.log_lines = {"Smart wait after app launch: waiting for elements to appear"},
                    .conditions = {ElementCountChanged{.from = 0}, DomStable{.threshold_ms = 300},
                                   MinimumWait{.duration = 300ms}},
                    .max_wait = browser ? 750ms : 2000ms,
                    .poll = 100ms,
                    .failure_ends_the_loop = true};
        }
        case ActionType::TypeText:
            return minimal("Smart wait after typing: minimal wait");
        case ActionType::WaitTime:
            // The action's own arm has waited its seconds; a second pause would double them.
            if (parameter(action, "wait_time")) return {};
            return {.sleep = 100ms};
        case ActionType::PressKey:
            return key_press(action, step_state);
        case ActionType::RequestTakeover:
            return {.log_lines = {"No additional wait after user takeover"}};
        case ActionType::AskClarification:
            return {.log_lines = {"No additional wait after user clarification"}};
        case ActionType::MemorySave:
        case ActionType::FetchPages:
            return {.log_lines = {fmt::format("No wait after {} - UI unchanged",
                                              types::to_string(action.action_type))}};
        // Every kind not listed above, such as the terminal and file kinds, gets the 300 ms sleep.
        default:
            return minimal("Smart wait default: minimal wait");
    }
}

core::Result<std::optional<types::AppState>> smart_wait_after_action(const RunContext& run,
                                                                     const AgentAction& action,
                                                                     const types::AppState& step_state,
                                                                     const StateProvider& refresh) {
    const SettlePolicy policy = settle_policy(action, step_state);
    for (const auto& line : policy.log_lines) logger()->info("{}", line);
    // The sleep goes through the run's clock together with its stop signal, so the run's own clock
    // and stop control this pause.
    if (policy.sleep.count() > 0) run.clock.sleep_for(policy.sleep, run.stop);
    // With no conditions, the caller gets no fresh state and keeps the one it has.
    if (policy.conditions.empty()) return std::optional<types::AppState>{};
    auto fresh = wait_for_conditions(run, policy.conditions, policy.max_wait, policy.poll, refresh);
    if (fresh) return std::optional<types::AppState>(std::move(*fresh));
    // Only policies that set failure_ends_the_loop turn an unmet wait into an error; the others
    // fall through to an empty result.
    if (policy.failure_ends_the_loop) return core::fail(std::move(fresh.error()));
    return std::optional<types::AppState>{};
}

}  // namespace engine::wait
