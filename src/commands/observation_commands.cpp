/*
 * Diagnostic commands for the desktop recorder. The two test commands find the front window,
 * require its application name to contain the requested text, start the accessibility observer on
 * its process id, wait five seconds on the program clock and then dump the element tree; the
 * dump's detected actions and values make up a text report. The other commands start an observer
 * without waiting, feed fixed shortcut names to the keyboard monitor, and check or request
 * accessibility trust.
 */
#include "commands/observation_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "monitoring/active_windows/active_windows.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/keyboard_monitor/keyboard_monitor.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/element_dump.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/observation.hpp"

namespace commands::observation_commands {
namespace {

namespace ax = window_details_collector::macos::macos_accessibility_engine;
namespace keyboard = window_details_collector::macos::keyboard_monitor;

// How long both test commands sleep between starting observation and dumping the tree; the log
// texts say 5 seconds, so the two must change together.
constexpr std::chrono::seconds kObservationTime{5};
// Pause between two recorded shortcuts; no pause follows the last one.
constexpr std::chrono::milliseconds kShortcutPause{100};
// Characters kept in each before and after content sample of the capture report.
constexpr std::size_t kCaptureSample = 300;
// Characters of content kept in the test_user_actions report, matching its "first 200 chars"
// heading.
constexpr std::size_t kActionsSample = 200;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel");
    return logger;
}

// The front window found by front_app_named, together with its process id as text, the form the
// accessibility calls take.
struct TargetApp {
    platform::desktop::FrontWindow window;
    std::string pid;
};

// The front application when its name contains `requested` (case counts; the
// empty name takes any).
core::Result<TargetApp> front_app_named(const std::string& requested) {
    auto window = monitoring::active_windows::get_active_window();
    // This is a plain substring search, so requesting "Note" also matches "Notes"; on a mismatch
    // the failure names the application actually in front.
    if (window.app_name.find(requested) == std::string::npos)
        return core::fail(fmt::format("Active window is {} not {}. Please switch to the target application.",
                                      window.app_name, requested));
    const auto pid = std::to_string(window.process_id);
    return TargetApp{std::move(window), pid};
}

// Puts a readable placeholder in the report when the observer collected nothing.
std::string actions_or_none(const std::string& actions) {
    return actions.empty() ? "No actions detected" : actions;
}

std::string sample(std::string_view text, std::size_t chars) {
    return core::text_cut::head_chars(text, chars);
}

}  // namespace

core::Result<nlohmann::ordered_json> test_user_action_capture(const Invocation& call) {
    const auto target = TRY(front_app_named(call.arg<std::string>("targetAppName")));
    const auto& name = target.window.app_name;
    log()->info("Found app {} with PID {}", name, target.pid);
    // Taking this snapshot also empties the actions collected before.
    const auto before = ax::get_element_tree_by_pid(target.pid).values;
    log()->info("Initial content captured. Starting observation...");
    ax::observe_by_pid(target.pid);
    log()->info(
        "Now observing '{}' for 5 seconds. Please perform some actions in the application (click buttons, type, "
        "navigate).",
        name);
    core::clock().sleep_for(kObservationTime);
    const auto after = ax::get_element_tree_by_pid(target.pid);
    const auto report = fmt::format(
        "Application: {}\nWindow Title: {}\n\n=== ACTIONS DETECTED ===\n{}\n\n=== SCREEN CONTENT ===\nContent "
        "changed: {}\n\nBEFORE (sample):\n{}\n\nAFTER (sample):\n{}",
        name, target.window.title, actions_or_none(after.detected_actions), before != after.values,
        sample(before, kCaptureSample), sample(after.values, kCaptureSample));
    log()->info("Capture results: {}", report);
    return report;
}

core::Result<nlohmann::ordered_json> test_user_actions(const Invocation& call) {
    const auto target = TRY(front_app_named(call.arg<std::string>("appName")));
    log()->info("Testing actions for {} (PID: {})", target.window.app_name, target.pid);
    log()->info("Please interact with the application for 5 seconds...");
    ax::observe_by_pid(target.pid);
    core::clock().sleep_for(kObservationTime);
    const auto dump = ax::get_element_tree_by_pid(target.pid);
    return fmt::format("App: {}\nWindow: {}\n\nDetected Actions:\n{}\n\nScreen Content (first 200 chars):\n{}",
                       target.window.app_name, target.window.title, actions_or_none(dump.detected_actions),
                       sample(dump.values, kActionsSample));
}

core::Result<nlohmann::ordered_json> observe_app_for_actions(const Invocation& call) {
    ax::observe_by_pid(call.arg<std::string>("pid"));
    // Returns at once; this function does not check that the pid names a running process.
    return "Started observing application. Actions will be collected in the next monitoring cycle.";
}

core::Result<nlohmann::ordered_json> test_keyboard_monitoring(const Invocation&) {
    static constexpr std::array kShortcuts{"Cmd+C (Copy)", "Cmd+V (Paste)", "Escape", "F5"};
    const auto not_enabled = "❌ Keyboard monitoring is not enabled. Please start the app first.";
    // The monitor's enabled state is checked before each shortcut, so the command can fail partway
    // after recording earlier names. With four names there are three pauses, 300 ms in all.
    for (std::size_t i = 0; i < kShortcuts.size(); ++i) {
        if (!keyboard::is_keyboard_monitoring_enabled()) return core::fail(not_enabled);
        keyboard::record_keyboard_action(kShortcuts[i]);
        if (i + 1 < kShortcuts.size()) core::clock().sleep_for(kShortcutPause);
    }
    return "✅ Smart keyboard monitoring test completed. Check logs for recorded shortcuts.\n\n🎯 What you should "
           "see:\n- Only meaningful shortcuts (Cmd+C, Cmd+V, Escape, F5)\n- NO noise from regular typing\n- "
           "Real-time modifier detection\n\n🚫 What you WON'T see:\n- Individual letters like 'a', 'b', 'c'\n- "
           "Numbers during typing\n- Regular backspace/space";
}

core::Result<nlohmann::ordered_json> prompt_for_accessibility_permissions(const Invocation&) {
    static auto engine_log = core::logger_for("Vestrel::window_details_collector::macos::macos_accessibility_engine");
    // Passing true lets the system show its trust prompt; the result is only logged, and the
    // command answers null either way.
    if (platform::desktop::current().accessibility_trusted(true))
        engine_log->info("Accessibility permissions granted.");
    else
        engine_log->info("User did not grant accessibility permissions.");
    return nullptr;
}

core::Result<nlohmann::ordered_json> check_accessibility_permissions(const Invocation&) {
    // Passing false checks trust without prompting; the boolean itself is the answer.
    return platform::desktop::current().accessibility_trusted(false);
}

}  // namespace commands::observation_commands
