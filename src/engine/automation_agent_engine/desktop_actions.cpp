/*
 * Carries out the desktop actions a step decides on. Each arm checks the action's required fields
 * and parameters, calls the acting engine, and turns its success flag and message into an
 * ActionOutcome, either a result text or a core::fail error. A target holding the separator is
 * split into several element paths. Each path is acted on in order with a pause between, after a
 * count check and before any launch. Pauses and waits here go through run.clock with run.stop, and
 * loops also check run.stop before each element.
 */
#include "engine/automation_agent_engine/desktop_actions.hpp"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/browser_typing.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace acting = window_details_collector::macos::macos_acting_engine;
using namespace std::chrono_literals;
using types::AgentAction;

using action_parsing::kBrowser;
using action_parsing::Secrecy;

// Joins several element paths, or several texts, inside one target or text parameter; a target
// without it names one element.
constexpr std::string_view kSeparator = "|||";

// Null when the action has no parameter map or lacks the key. The pointer points into
// action.parameters, so it is valid only while the action lives.
const std::string* parameter(const AgentAction& action, const std::string& key) {
    if (!action.parameters) return nullptr;
    const auto found = action.parameters->find(key);
    return found == action.parameters->end() ? nullptr : &found->second;
}

// Every piece trimmed and kept, empty ones included.
std::vector<std::string> split_targets(std::string_view text) {
    // Cuts at each separator and once more at the end, so n separators give n+1 pieces: "a |||
    // b|||" gives "a", "b" and "". Empty pieces are kept so that a list of paths and a list of
    // texts line up by position.
    std::vector<std::string> parts;
    while (true) {
        const auto at = text.find(kSeparator);
        parts.emplace_back(core::utf8::trim(text.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + kSeparator.size());
    }
}

// Logs the size of a text instead of the text, so typed content never reaches the log.
std::string length_of(std::string_view text) { return fmt::format("[{} chars]", text.size()); }

// What the reply named (an application, a key, an address), as logs and results
// repeat it: an echo.
std::string shown(std::string_view text) { return core::text_cut::echo(text); }

// Launches the app through the acting engine so it runs before clicking, typing or pressing keys;
// the engine's message is kept in the error.
core::Result<void> ensure_running(std::string_view app) {
    auto launched = acting::launch_application(app);
    if (!launched.success)
        return core::fail(fmt::format("Failed to ensure app is running: {}", launched.message));
    return {};
}

// Sleeps on the run's clock with run.stop, so a stop can end a pause early. The result is dropped,
// and callers check run.stop themselves where it matters.
void pause(const RunContext& run, std::chrono::milliseconds d) { run.clock.sleep_for(d, run.stop); }

// Zero passes, which click_action relies on for a single target, whose path list is empty.
core::Result<void> check_element_count(std::size_t count) {
    if (count <= kMostElementsPerAction) return {};
    return core::fail(fmt::format("Too many elements in one action: {} (at most {}); split the work into several "
                                  "actions",
                                  count, kMostElementsPerAction));
}

ActionOutcome multi_type(const RunContext& run, const AgentAction& action, const std::string& app,
                         const std::string& target, const std::string& text) {
    // Pieces pair by position: target "A|||B" with text "x|||y" types x into A and y into B. The
    // text "x|||y|||z" against two paths fails on the count mismatch before anything is launched.
    const auto paths = split_targets(target);
    const auto texts = split_targets(text);
    if (paths.size() != texts.size())
        return core::fail(fmt::format("Mismatch between number of elements ({}) and texts ({})", paths.size(),
                                      texts.size()));
    // Checked before ensure_running, so an oversized list launches nothing.
    TRY_VOID(check_element_count(paths.size()));
    logger()->info("Multi-element typing in app {}: {} element:text pairs", shown(app), paths.size());
    TRY_VOID(ensure_running(app));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Checked before each element, so a stop leaves earlier elements typed and reports the
        // first untouched one, counting from 1.
        if (run.stop.stop_requested())
            return core::fail(fmt::format("Stopped before typing into element {}/{}", i + 1, paths.size()));
        logger()->info("Typing step {}/{}: {} in element {}", i + 1, paths.size(), length_of(texts[i]),
                       paths[i]);
        // typing_secrecy gets the element's position, so each piece of the text can carry its own
        // secrecy.
        auto typed = acting::type_text_in_app(app, texts[i], paths[i],
                                              action_parsing::typing_secrecy(action, i), run.stop);
        if (!typed.success)
            return core::fail(fmt::format("Failed to type {} in element {}: {}", length_of(texts[i]),
                                          paths[i], typed.message));
        logger()->info("Auto-enter disabled, skipping automatic Enter press for element {}", paths[i]);
        // The pause comes only between elements, never after the last.
        if (i + 1 < paths.size()) pause(run, 150ms);
    }
    logger()->info("Completed multi-element typing: {} elements processed", paths.size());
    return fmt::format("Typed in {} elements", paths.size());
}

ActionOutcome single_type(const RunContext& run, const AgentAction& action, const std::string& app,
                          const std::string& path, const std::string& text) {
    logger()->info("Single-element typing in app {}: {} in element {}", shown(app), length_of(text), shown(path));
    auto typed =
        acting::type_text_in_app(app, text, path, action_parsing::typing_secrecy(action, 0), run.stop);
    // A typing failure ends the action with the engine's message; no follow-up runs.
    if (!typed.success) return core::fail(std::move(typed.message));
    logger()->info("Auto-enter disabled, skipping automatic Enter press");
    // A stop after typing skips the follow-ups but still reports the text as typed, since it is
    // already in the field.
    if (run.stop.stop_requested()) {
        logger()->info("Stopped after typing: no follow-up key or click");
        return std::string("Text typed");
    }
    // Follow-up key and click are both optional, and the key goes first when both are given. Their
    // failures are only logged as warnings, and the outcome stays "Text typed" either way.
    if (const auto* key = parameter(action, "follow_up_key")) {
        logger()->info("Executing follow-up key press: {}", shown(*key));
        pause(run, 150ms);
        auto pressed = acting::press_key_in_app(app, *key);
        if (pressed.success)
            logger()->info("Follow-up key '{}' pressed successfully", shown(*key));
        else
            logger()->warn("Follow-up key '{}' failed: {}", shown(*key), shown(pressed.message));
    }
    if (const auto* click = parameter(action, "follow_up_click")) {
        logger()->info("Executing follow-up click: {}", *click);
        pause(run, 300ms);
        auto clicked = acting::find_and_click_element(app, *click, run.stop);
        if (clicked.success)
            logger()->info("Follow-up click executed successfully");
        else
            logger()->warn("Follow-up click failed: {}", clicked.message);
    }
    return std::string("Text typed");
}

// Opens the address in the kBrowser app instead: launch it and wait, focus its address bar with
// cmd+l, pause, type the address with no target element, then press enter. Any failing step ends
// the redirect with its own message, and steps already done stay done.
ActionOutcome redirect_to_browser(const RunContext& run, const std::string& url, Secrecy secrecy) {
    logger()->warn("URL navigation targeted Vestrel itself; redirecting to Google Chrome");
    auto step = acting::launch_app_and_wait(kBrowser);
    if (!step.success)
        return core::fail(fmt::format("Failed to launch Chrome for URL redirect: {}", step.message));
    step = acting::press_key_in_app(kBrowser, "cmd+l");
    if (!step.success) return core::fail(fmt::format("Failed to focus Chrome address bar: {}", step.message));
    pause(run, 150ms);
    step = acting::type_text_in_app(kBrowser, url, std::nullopt, secrecy, run.stop);
    if (!step.success)
        return core::fail(fmt::format("Failed to type URL into Chrome address bar: {}", step.message));
    step = acting::press_key_in_app(kBrowser, "enter");
    if (!step.success)
        return core::fail(fmt::format("Failed to submit Chrome address bar: {}", step.message));
    logger()->info("Successfully redirected URL navigation to Chrome: {}", shown(url));
    return fmt::format("Opened Chrome and navigated to {}", shown(url));
}

}  // namespace

// Parses the whole "wait_time" text as an unsigned decimal. "30" gives 30s; "400" gives 300s,
// capped; a number too big for 64 bits gives 300s, capped; "", "5s", "-3" and "2.5" give 1s.
WaitLength wait_length(const AgentAction& action) {
    const auto* text = parameter(action, "wait_time");
    if (!text) return {1s};
    std::uint64_t seconds = 0;
    const auto* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, seconds);
    if (error == std::errc::result_out_of_range) return {kLongestWait, true};
    if (error != std::errc() || at != end || text->empty()) return {1s};
    // Compared before the conversion: past the signed range a count of seconds turns negative.
    if (seconds > static_cast<std::uint64_t>(kLongestWait.count())) return {kLongestWait, true};
    return {std::chrono::seconds(seconds)};
}

// Launches the named app and waits for it; only app_name is read.
ActionOutcome launch_app_action(const AgentAction& action) {
    if (!action.app_name) return core::fail("App name is required for LaunchApp action");
    auto launched = acting::launch_app_and_wait(*action.app_name);
    if (!launched.success) return core::fail(std::move(launched.message));
    return fmt::format("Launched {}", shown(*action.app_name));
}

// A target without the separator is clicked as given. With it, each path is clicked in order, and
// the first failure or stop ends the action, leaving earlier clicks done.
ActionOutcome click_action(const RunContext& run, const AgentAction& action) {
    if (!action.app_name || !action.target_element)
        return core::fail("App name and target element are required for ClickElement action");
    const std::string& app = *action.app_name;
    const std::string& target = *action.target_element;
    const bool several = target.find(kSeparator) != std::string::npos;
    const auto paths = several ? split_targets(target) : std::vector<std::string>{};
    TRY_VOID(check_element_count(paths.size()));
    TRY_VOID(ensure_running(app));
    if (!several) {
        logger()->info("Attempting to click element: {} in app: {}", shown(target), shown(app));
        auto clicked = acting::find_and_click_element(app, target, run.stop);
        if (!clicked.success) return core::fail(std::move(clicked.message));
        return std::string("Clicked");
    }
    logger()->info("Multi-click: {} sequential clicks in app {}", paths.size(), shown(app));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The 300ms pause comes before the stop check, so a stop during the pause prevents the
        // next click.
        if (i > 0) pause(run, 300ms);
        if (run.stop.stop_requested())
            return core::fail(fmt::format("Multi-click stopped before click {}/{}", i + 1, paths.size()));
        logger()->info("  Click {}/{}: {}", i + 1, paths.size(), shown(paths[i]));
        auto clicked = acting::find_and_click_element(app, paths[i], run.stop);
        if (!clicked.success)
            return core::fail(
                fmt::format("Multi-click failed on click {}/{}: {}", i + 1, paths.size(), clicked.message));
    }
    return fmt::format("Clicked {} elements", paths.size());
}

ActionOutcome type_action(const RunContext& run, const AgentAction& action) {
    if (!action.app_name || !action.target_element || !action.parameters)
        return core::fail("App name, target element, and parameters are required for TypeText action");
    const auto* text = parameter(action, "text");
    if (!text) return core::fail("Text parameter is required for TypeText action");
    // A separator in the target sends the call to multi_type, which splits the text as well;
    // otherwise the whole text goes to the one element.
    if (action.target_element->find(kSeparator) != std::string::npos)
        return multi_type(run, action, *action.app_name, *action.target_element, *text);
    return single_type(run, action, *action.app_name, *action.target_element, *text);
}

ActionOutcome navigate_action(const RunContext& run, const AgentAction& action) {
    if (!action.app_name || !action.target_element || !action.parameters)
        return core::fail("App name, target element, and parameters are required for NavigateURL action");
    const auto* url = parameter(action, "url");
    if (!url) return core::fail("URL parameter is required for NavigateURL action");
    const std::string& app = *action.app_name;
    logger()->info("Navigating to URL: {} in {} using element {}", shown(*url), shown(app),
                   shown(*action.target_element));
    // When navigation_goes_to_browser holds for this app, the address goes to the browser instead,
    // and the given target element is not used.
    if (action_parsing::navigation_goes_to_browser(app))
        return redirect_to_browser(run, *url, action_parsing::typing_secrecy(action, 0));
    // Otherwise the address is typed into the app's target element and submitted with enter; a
    // failure of either step names which one failed.
    auto typed = acting::type_text_in_app(app, *url, *action.target_element,
                                          action_parsing::typing_secrecy(action, 0), run.stop);
    if (!typed.success) return core::fail(fmt::format("Failed to type URL: {}", typed.message));
    auto entered = acting::press_key_in_app(app, "enter");
    if (!entered.success) return core::fail(fmt::format("Failed to press Enter: {}", entered.message));
    logger()->info("Successfully initiated navigation to {}", shown(*url));
    return fmt::format("Navigating to {}", shown(*url));
}

// A missing "wait_time" waits 1s without the log line.
ActionOutcome wait_action(const RunContext& run, const AgentAction& action) {
    const auto [seconds, capped] = wait_length(action);
    const std::string_view cap_note = capped ? " (the longest wait; more was asked)" : "";
    if (parameter(action, "wait_time")) logger()->info("Waiting for {} seconds{}", seconds.count(), cap_note);
    const auto start = run.clock.steady_now();
    if (run.clock.sleep_for(seconds, run.stop)) return fmt::format("Waited {}s{}", seconds.count(), cap_note);
    // A stop cut the wait short: the model and the step list learn how long it was.
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(run.clock.steady_now() - start);
    // With 30s asked and a stop at 12.7s, this gives "Waited 12s of 30s before a stop", since
    // duration_cast truncates.
    return fmt::format("Waited {}s of {}s before a stop", waited.count(), seconds.count());
}

// Makes sure the app runs, then presses the key. The result is logged either way, and a failure
// returns the engine's message unchanged.
ActionOutcome press_key_action(const AgentAction& action) {
    if (!action.app_name || !action.parameters)
        return core::fail("App name and parameters are required for PressKey action");
    const auto* key = parameter(action, "key");
    if (!key) return core::fail("Key parameter is required for PressKey action");
    const std::string& app = *action.app_name;
    logger()->info("🔑 PRESS_KEY action starting: key='{}' in app '{}'", shown(*key), shown(app));
    TRY_VOID(ensure_running(app));
    auto pressed = acting::press_key_in_app(app, *key);
    logger()->info("🔑 PRESS_KEY result: success={}, message='{}'", pressed.success, shown(pressed.message));
    if (!pressed.success) {
        logger()->error("🔑 PRESS_KEY FAILED for '{}': {}", shown(*key), shown(pressed.message));
        return core::fail(std::move(pressed.message));
    }
    logger()->info("🔑 PRESS_KEY succeeded for '{}'", shown(*key));
    return fmt::format("Pressed {}", shown(*key));
}

}  // namespace engine::automation_agent_engine
