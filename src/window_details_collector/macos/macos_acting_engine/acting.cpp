#include <chrono>
#include <span>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"
#include "window_details_collector/macos/macos_acting_engine/application_names.hpp"
#include "window_details_collector/macos/macos_acting_engine/key_notation.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/observation.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_actions.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/typing.hpp"
#include "window_details_collector/macos/pid_text.hpp"

namespace window_details_collector::macos::macos_acting_engine {

namespace detector = macos_action_detector_engine;
using std::chrono::milliseconds;

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::window_details_collector::macos::macos_acting_engine");
    return log;
}

// False when `stop` ended the pause.
bool pause(milliseconds d, std::stop_token stop = {}) { return core::clock().sleep_for(d, std::move(stop)); }

// The word processor's document body takes its text through the script layer.
bool is_word_document(std::string_view element_path) {
    return element_path.find("word_document_content") != std::string_view::npos;
}

// Names and keys come from the model: logs and messages repeat an echo of them.
std::string shown(std::string_view text) { return core::text_cut::echo(text); }

constexpr int readiness_attempts = 2;
// An application asked to come forward gets this long to show in front.
constexpr int front_checks = 10;
constexpr milliseconds front_check_pause(100);

// Whether the application in front is the named one: the process found for
// the name, or the process the name stands for ("chrome" is "Google Chrome").
bool is_in_front(const std::optional<platform::desktop::FrontApplication>& front, std::string_view app_name,
                 std::string_view pid) {
    if (!front) return false;
    return std::to_string(front->pid) == pid || front->name == get_macos_process_name(app_name);
}

// Keys and pastes land in whichever application is in front, so before any of
// them the named application is brought forward and must be seen in front.
core::Result<void> bring_to_front(std::string_view app_name, std::string_view pid, std::stop_token stop = {}) {
    auto& desktop = platform::desktop::current();
    if (is_in_front(desktop.front_application(), app_name, pid)) return {};
    logger()->info("Bringing {} (PID: {}) to the front", shown(app_name), pid);
    if (auto number = parse_pid(pid); !number || !desktop.activate(*number))
        return core::fail(fmt::format("{} could not be brought to the front", shown(app_name)));
    for (int check = 0; check < front_checks; ++check) {
        if (is_in_front(desktop.front_application(), app_name, pid)) return {};
        if (!pause(front_check_pause, stop))
            return core::fail(fmt::format("Stopped before {} came to the front", shown(app_name)));
    }
    return core::fail(fmt::format("{} could not be brought to the front", shown(app_name)));
}

// Types the text as keys into the named application, brought to the front.
ActionOutcome type_as_keys_into_front(std::string_view app_name, std::string_view pid, const std::string& text,
                                      std::stop_token stop) {
    if (auto front = bring_to_front(app_name, pid, stop); !front)
        return {fmt::format("Failed to type text: {}", front.error()), false};
    auto& desktop = platform::desktop::current();
    auto typed = detector::type_with_key_events(desktop, text, stop);
    if (!typed) return {fmt::format("Failed to type text: {}", typed.error()), false};
    logger()->info("Successfully typed text using the keyboard fallback");
    return {fmt::format("Successfully typed '{}' using keyboard input", text), true};
}

}  // namespace

core::Result<std::string> execute_applescript(std::string_view script) {
    return platform::script::current().run(script, {});
}

ActionOutcome launch_app_and_wait(std::string_view app_name) {
    logger()->info("Launching application: {}", shown(app_name));
    auto launched = launch_application(app_name);
    if (!launched.success) return {fmt::format("Failed to launch app: {}", launched.message), false};
    logger()->info("App launch initiated, waiting for app to be ready...");
    auto pid = get_app_pid(app_name);
    if (!pid) {
        logger()->warn("Failed to get PID after app launch: {}", pid.error());
        pause(milliseconds(1000));
        pid = get_app_pid(app_name);
        if (!pid) return {fmt::format("Failed to get PID after retry: {}", pid.error()), false};
    }
    macos_accessibility_engine::observe_by_pid(*pid);
    bool ready = false;
    for (int attempt = 1; attempt <= readiness_attempts && !ready; ++attempt) {
        auto count = detector::get_actionable_elements_by_pid(*pid).elements.size();
        if (count > 0) {
            logger()->info("App ready with {} accessible elements", count);
            ready = true;
        } else {
            logger()->info("App not ready yet (attempt {}/{}), waiting...", attempt, readiness_attempts);
            pause(milliseconds(100));
        }
    }
    if (!ready) {
        logger()->warn("App launched but no elements found after {} attempts. Proceeding anyway.",
                       readiness_attempts);
    }
    return {fmt::format("Application {} launched successfully", shown(app_name)), true};
}

ActionOutcome find_and_click_element(std::string_view app_name, std::string_view element_path,
                                     std::stop_token stop) {
    logger()->info("Clicking element with path '{}' in '{}'", shown(element_path), shown(app_name));
    auto pid = get_app_pid(app_name);
    if (!pid) return {fmt::format("Failed to get PID: {}", pid.error()), false};
    if (!pause(milliseconds(500), stop)) return {fmt::format("Stopped before clicking '{}'", shown(element_path)), false};
    auto clicked = detector::click_element_by_id(*pid, element_path);
    if (!clicked.success) return {fmt::format("Could not find or interact with element '{}'", shown(element_path)), false};
    logger()->info("Successfully clicked element");
    return {"Successfully clicked element", true};
}

namespace {

// Types by the first way that works; the outcome says whether the element
// aimed at or the one the keys went into is a secure field. Before every way
// the typing is checked again where the keys would go (see
// detector::type_text_in_element_by_id): a refusal ends it.
ActionOutcome type_into_app(std::string_view app_name, const std::string& text,
                            const std::optional<std::string>& element_path, Secrecy secrecy,
                            std::stop_token stop) {
    // The text itself is not logged.
    logger()->info("Typing text in app {}: {} characters (element: {})", shown(app_name), text.size(),
                   shown(element_path.value_or("None")));
    const bool word_document = element_path && is_word_document(*element_path);
    logger()->info("🔍 WORD DETECTION: app_name='{}', is_word_document_element={}", shown(app_name), word_document);
    if (word_document) {
        logger()->info("✅ WORD DOCUMENT ELEMENT DETECTED: Using AppleScript insertion method for document content");
        auto inserted = insert_text_in_word(text);
        if (!inserted) return {inserted.error(), false};
        return {*inserted, true};
    }
    logger()->info("❌ NOT WORD DOCUMENT ELEMENT: Using standard accessibility API method (element_path: {})",
                   shown(element_path.value_or("None")));
    auto pid = get_app_pid(app_name);
    if (!pid) return {fmt::format("Failed to get PID: {}", pid.error()), false};
    if (!pause(milliseconds(300), stop)) return {"Typing stopped before the first character", false};

    bool secure = secrecy == Secrecy::secret;
    if (element_path) {
        // Typing into the element sends keys (and maybe a paste) to the front.
        if (auto front = bring_to_front(app_name, *pid, stop); !front)
            return {fmt::format("Failed to type text: {}", front.error()), false, secure};
        auto typed = detector::type_text_in_element_by_id(*pid, *element_path, text, secrecy, stop);
        // After a stop no other way of typing is tried.
        if (typed.success || stop.stop_requested()) return typed;
        secure = secure || typed.secure_field;
        if (auto refused = detector::typing_refusal(*pid, element_path, secrecy))
            return {*refused, false, secure};
        logger()->info("Direct typing failed: {}, falling back to click-then-type approach", typed.message);
        auto clicked = detector::click_element_by_id(*pid, *element_path);
        if (!clicked.success)
            return {fmt::format("Failed to focus element before typing: {}", clicked.message), false, secure};
        pause(milliseconds(100));
    }
    if (auto refused = detector::typing_refusal(*pid, element_path, secrecy)) {
        logger()->warn("✗ {}", *refused);
        return {*refused, false, secure || detector::may_reach_secure_field(*pid, element_path)};
    }
    secure = secure || detector::may_reach_secure_field(*pid, element_path);
    auto focused = detector::type_text_in_focused_element(*pid, text);
    if (focused.success) {
        logger()->info("Successfully typed text using accessibility API");
        return {fmt::format("Successfully typed '{}' using accessibility API", text), true, secure};
    }
    logger()->info("Accessibility API approach failed: {}, falling back to key events", focused.message);
    auto keyed = type_as_keys_into_front(app_name, *pid, text, stop);
    keyed.secure_field = secure;
    return keyed;
}

}  // namespace

// Every typing of the program reaches the desktop here: whatever command asked
// for it, text that went into a secure field is a secret of the run from now on,
// and so are the texts typed one after another into secure fields, joined.
ActionOutcome type_text_in_app(std::string_view app_name, const std::string& text,
                               const std::optional<std::string>& element_path, Secrecy secrecy,
                               std::stop_token stop) {
    auto typed = type_into_app(app_name, text, element_path, secrecy, std::move(stop));
    core::typed_secrets::record_typing({.text = text, .secure = typed.secure_field}, typed.success);
    return typed;
}

bool types_into_secure_field(std::string_view app_name, const std::optional<std::string>& element_path) {
    if (element_path && is_word_document(*element_path)) return false;
    const auto pid = get_app_pid(app_name);
    return pid && detector::may_reach_secure_field(*pid, element_path);
}

ActionOutcome press_key_in_app(std::string_view app_name, std::string_view key) {
    logger()->info("Pressing key in app {}: {}", shown(app_name), shown(key));
    auto pid = get_app_pid(app_name);
    if (!pid) return {fmt::format("Failed to get PID: {}", pid.error()), false};
    macos_accessibility_engine::observe_by_pid(*pid);
    auto parsed = parse_key_notation(key);
    if (!parsed) return {parsed.error(), false};
    // The key goes to the application in front.
    if (auto front = bring_to_front(app_name, *pid); !front)
        return {fmt::format("Failed to press key: {}", front.error()), false};
    pause(milliseconds(300));
    auto pressed = press(platform::desktop::current(), *parsed);
    if (!pressed) return {fmt::format("Failed to press key: {}", pressed.error()), false};
    logger()->info("Successfully pressed key: {}", shown(key));
    return {fmt::format("Successfully pressed key: {}", shown(key)), true};
}

}  // namespace window_details_collector::macos::macos_acting_engine
