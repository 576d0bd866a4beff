#include "window_details_collector/macos/macos_action_detector_engine/typing.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/attribute_text.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_actions.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_lookup.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/role_tests.hpp"
#include "window_details_collector/macos/pid_text.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

namespace pd = platform::desktop;
using std::chrono::milliseconds;

namespace {

void pause(milliseconds d, std::stop_token stop = {}) { core::clock().sleep_for(d, std::move(stop)); }

// `base` plus a random whole number of milliseconds below `spread`.
void random_pause(int base, int spread, std::stop_token stop) {
    pause(milliseconds(base + static_cast<int>(core::random().below(static_cast<std::uint64_t>(spread)))),
          std::move(stop));
}

void focus_before_typing(pd::Desktop& desktop, const pd::Element& element) {
    auto pressed = desktop.perform_action(element, "AXPress");
    if (pressed) {
        logger()->info("Successfully clicked element before typing");
        return;
    }
    logger()->info("Could not press/click element - attempting focus instead");
    auto focused = desktop.perform_action(element, "AXFocus");
    if (focused) {
        logger()->info("Successfully focused element before typing");
    } else {
        logger()->warn("Both press and focus failed for element - API calls returned: Press={}, Focus={}",
                       pd::code_number(pressed.error()), pd::code_number(focused.error()));
    }
}

void clear_text_entry(pd::Desktop& desktop, const pd::Element& element) {
    if (auto selected = desktop.set_selected_range(element, 0, 9999); selected) {
        logger()->info("✓ Selected all text in field");
    } else {
        logger()->info("Could not select text using AXSelectedTextRange: {}", pd::code_number(selected.error()));
    }
    if (auto cleared = desktop.set_attribute(element, "AXValue", std::string()); cleared) {
        logger()->info("✓ Cleared text field before typing");
        pause(milliseconds(50));
    } else {
        logger()->info("Could not clear field: {}, will type over existing content", pd::code_number(cleared.error()));
    }
}

// Pastes the text with the system's paste shortcut; the clipboard's earlier
// text, when it had one, is put back after a successful paste.
core::Result<void> paste_through_clipboard(pd::Desktop& desktop, const std::string& text) {
    auto earlier = desktop.clipboard_text();
    std::optional<std::string> saved = earlier ? *earlier : std::nullopt;
    if (auto copied = desktop.set_clipboard_text(text); !copied) {
        return core::fail("Failed to copy text to the clipboard: " + copied.error());
    }
    pause(milliseconds(50));
    if (auto pasted = pd::press_key(desktop, pd::key_code::v, pd::Modifiers{}.add(pd::primary_modifier)); !pasted) {
        return core::fail("Failed to send the paste shortcut: " + pasted.error());
    }
    pause(milliseconds(200));
    if (saved) (void)desktop.set_clipboard_text(*saved);
    return {};
}

// Keys and the paste go to the application in front; it must still be the
// element's own (a press on the element may have brought another forward).
core::Result<void> check_in_front(pd::Desktop& desktop, std::int32_t pid) {
    const auto front = desktop.front_application();
    if (front && front->pid == pid) return {};
    return core::fail(fmt::format("application {} is not in front", pid));
}

}  // namespace

core::Result<void> type_with_key_events(pd::Desktop& desktop, std::string_view text, std::stop_token stop) {
    const std::u32string characters = core::utf8::to_u32(text);
    for (std::size_t typed = 0; typed < characters.size(); ++typed) {
        if (stop.stop_requested())
            return core::fail(fmt::format("Typing stopped after {} of {} characters", typed, characters.size()));
        std::string character = core::utf8::from_u32(std::u32string_view(&characters[typed], 1));
        pd::KeyEvent event{.down = true, .key_code = 0, .text = character, .modifiers = {}};
        if (auto down = desktop.post_key(event); !down) return core::fail("Failed to create key down event: ()");
        // A stop during this pause still lets the key come up.
        random_pause(15, 15, stop);
        event.down = false;
        if (auto up = desktop.post_key(event); !up) return core::fail("Failed to create key up event: ()");
        random_pause(40, 30, stop);
    }
    pause(milliseconds(100), stop);
    return {};
}

namespace {

// The element typing into `path` of the application types into.
std::optional<pd::Element> typing_target(pd::Desktop& desktop, std::int32_t pid, std::string_view path) {
    return find_element_by_path(desktop, desktop.application(pid), path);
}

// The application's element with the focus, where keys go.
std::optional<pd::Element> focused_element(pd::Desktop& desktop, std::int32_t pid) {
    const auto focused = desktop.attribute(desktop.application(pid), "AXFocusedUIElement");
    const pd::Element* element = focused ? pd::as_element(focused) : nullptr;
    if (!element) return std::nullopt;
    return *element;
}

bool is_secure(pd::Desktop& desktop, const std::optional<pd::Element>& element) {
    return element && is_secure_field(desktop, *element);
}

// The two elements a typing concerns: the one aimed at (none: the focused one
// is) and the one the keys go into.
struct Destination {
    std::optional<pd::Element> aimed;
    std::optional<pd::Element> focused;
};

std::optional<std::string> refusal(pd::Desktop& desktop, const Destination& to, Secrecy secrecy) {
    const bool aimed_secure = is_secure(desktop, to.aimed);
    if (aimed_secure && to.focused != to.aimed)
        return "Not typing: the secure field did not take the focus, and the keys would go elsewhere";
    if (secrecy == Secrecy::plain && (aimed_secure || is_secure(desktop, to.focused)))
        return "Not typing: the keys would go into a secure field, and this text was not marked secret";
    return std::nullopt;
}

ActionOutcome typed_into(pd::Desktop& desktop, const pd::Element& element, std::int32_t pid,
                         const std::string& text, Secrecy secrecy, std::stop_token stop) {
    std::string role = quoted_role(desktop, element);
    focus_before_typing(desktop, element);
    pause(milliseconds(250), stop);

    const Destination to{element, focused_element(desktop, pid)};
    const bool secure =
        secrecy == Secrecy::secret || is_secure(desktop, to.aimed) || is_secure(desktop, to.focused);
    if (auto refused = refusal(desktop, to, secrecy)) {
        logger()->warn("✗ {}", *refused);
        return {*refused, false, secure};
    }
    if (is_text_entry_role(role)) clear_text_entry(desktop, element);

    if (auto front = check_in_front(desktop, pid); !front) {
        logger()->warn("✗ Not typing: {}", front.error());
        return {fmt::format("Failed to type text: {}", front.error()), false, secure};
    }
    logger()->info("Typing text character-by-character");
    auto typed = type_with_key_events(desktop, text, stop);
    if (!typed) {
        logger()->warn("✗ Character-by-character typing failed: {}", typed.error());
        if (stop.stop_requested()) return {typed.error(), false, secure};
        // Any application can read the clipboard, and may keep what it read.
        if (secure) {
            logger()->error("✗ FAILED: secure text is never pasted through the clipboard");
            return {fmt::format("Failed to type text into a secure field: {} (the clipboard is not used for "
                                "secure text)",
                                typed.error()),
                    false, secure};
        }
    } else {
        logger()->info("✓ Character-by-character typing completed");
        auto success =
            ActionOutcome{fmt::format("Successfully typed '{}' using keyboard events", text), true, secure};
        if (!is_text_entry_role(role)) return success;
        // A secure field's value is never read back, and secret text never
        // pasted, so such typing is not checked (a paste would type it twice).
        if (secure) return success;
        pause(milliseconds(100));
        std::string value = string_content(desktop.attribute(element.live(), "AXValue"));
        if (text.empty() || value.find(text) != std::string::npos) {
            logger()->info("✓ Verified: field contains typed text");
            return success;
        }
        // The field's content is not logged: it holds what was typed.
        logger()->warn("Field value after typing does not contain the text, falling back to clipboard paste");
    }

    logger()->info("Attempting clipboard paste fallback (Cmd+V)");
    auto pasted = check_in_front(desktop, pid);
    if (pasted) pasted = paste_through_clipboard(desktop, text);
    if (!pasted) {
        logger()->error("✗ FAILED: Both character typing and clipboard paste failed: {}", pasted.error());
        return {fmt::format("Failed to type text: {}", pasted.error()), false};
    }
    logger()->info("✓ SUCCESS: Typed text via clipboard paste fallback");
    return {fmt::format("Successfully typed '{}' via clipboard paste", text), true};
}

// The elements typing for `path` (none: the focused element) concerns now.
Destination destination(pd::Desktop& desktop, std::int32_t pid, const std::optional<std::string>& path) {
    auto focused = focused_element(desktop, pid);
    if (!path) return {focused, focused};
    return {typing_target(desktop, pid, *path), std::move(focused)};
}

}  // namespace

bool may_reach_secure_field(std::string_view pid_text, const std::optional<std::string>& path) {
    const auto pid = parse_pid(pid_text);
    if (!pid) return false;
    auto& desktop = pd::current();
    const auto to = destination(desktop, *pid, path);
    return is_secure(desktop, to.aimed) || is_secure(desktop, to.focused);
}

std::optional<std::string> typing_refusal(std::string_view pid_text, const std::optional<std::string>& path,
                                          Secrecy secrecy) {
    const auto pid = parse_pid(pid_text);
    if (!pid) return std::nullopt;
    auto& desktop = pd::current();
    auto to = destination(desktop, *pid, path);
    // An aimed element that is not found leaves the keys to the focused one.
    if (!to.aimed) to.aimed = to.focused;
    return refusal(desktop, to, secrecy);
}

ActionOutcome type_text_in_element_by_id(std::string_view pid_text, std::string_view path,
                                         const std::string& text, Secrecy secrecy, std::stop_token stop) {
    auto pid = parse_pid(pid_text);
    if (!pid) return {fmt::format("Invalid PID: {}", pid.error()), false};
    auto& desktop = pd::current();
    const auto element = typing_target(desktop, *pid, path);
    if (!element) {
        auto message = fmt::format("Could not find element with path: {}", path);
        logger()->error("{}", message);
        return {message, false};
    }
    return typed_into(desktop, *element, *pid, text, secrecy, stop);
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
