#include "window_details_collector/macos/macos_action_detector_engine/element_actions.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "window_details_collector/macos/macos_action_detector_engine/attribute_text.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_lookup.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/role_tests.hpp"
#include "window_details_collector/macos/pid_text.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

namespace pd = platform::desktop;

namespace {

constexpr std::array<std::pair<const char*, const char*>, 6> click_actions{{
    {"AXPress", "press"},
    {"AXClick", "click"},
    {"AXConfirm", "confirm"},
    {"AXPick", "pick"},
    {"AXFocus", "focus"},
    {"AXShowMenu", "show menu"},
}};

}  // namespace

std::expected<std::int32_t, ActionOutcome> action_pid(std::string_view pid_text) {
    auto pid = parse_pid(pid_text);
    if (pid) return *pid;
    auto message = fmt::format("Failed to parse PID: {} - Error: {}", pid_text, pid.error());
    logger()->info("❌ {}", message);
    return std::unexpected(ActionOutcome{message, false});
}

std::string quoted_role(pd::Desktop& desktop, const pd::Element& element) {
    return quoted_text(desktop.attribute(element, "AXRole"));
}

ActionOutcome try_multiple_actions(pd::Desktop& desktop, const pd::Element& element, const std::string& label,
                                   const std::string& role) {
    for (const auto& [action, verb] : click_actions) {
        auto done = desktop.perform_action(element, action);
        if (done) {
            auto message = fmt::format("Successfully {} {} '{}' using {}", verb, role, label, action);
            logger()->info("{}", message);
            return {message, true};
        }
        logger()->debug("Action {} failed on {} '{}': {}", action, role, label, pd::code_number(done.error()));
    }
    auto message = fmt::format(
        "Failed to interact with {} '{}': All accessibility actions failed. This may be due to app security "
        "restrictions or unsupported element type.",
        role, label);
    logger()->warn("{}", message);
    return {message, false};
}

ActionOutcome click_element_by_id(std::string_view pid_text, std::string_view path) {
    logger()->info("Attempting to click element by reference ID: {} in app with PID: {}", path, pid_text);
    auto pid = action_pid(pid_text);
    if (!pid) return pid.error();
    auto& desktop = pd::current();
    auto element = find_element_by_path(desktop, desktop.application(*pid), path);
    if (!element) {
        auto message = fmt::format("No element with ID '{}' could be found", path);
        logger()->warn("{}", message);
        return {message, false};
    }
    std::string role = quoted_role(desktop, *element);
    std::string title = clean_attribute_value(quoted_text(desktop.attribute(*element, "AXTitle")));
    std::string description = clean_attribute_value(quoted_text(desktop.attribute(*element, "AXDescription")));
    std::string label = !title.empty() ? title : description;
    logger()->info("Found matching element: {} - '{}'", role, label);
    return try_multiple_actions(desktop, *element, label.empty() ? "unnamed" : label, role);
}

ActionOutcome type_text_in_focused_element(std::string_view pid_text, const std::string& text) {
    auto pid = parse_pid(pid_text);
    if (!pid) return {fmt::format("Invalid PID: {}", pid.error()), false};
    auto& desktop = pd::current();
    auto focused = desktop.attribute(desktop.application(*pid), "AXFocusedUIElement");
    if (!focused) return {fmt::format("Failed to get focused element: {}", pd::code_number(focused.error())), false};
    const pd::Element* element = pd::as_element(focused);
    if (!element) return {"Failed to convert focused element to AXUIElement", false};
    std::string role = quoted_role(desktop, *element);
    if (!is_text_entry_role(role)) return {fmt::format("Focused element is not a text field (role: {})", role), false};
    auto written = desktop.set_attribute(*element, "AXValue", text);
    if (!written) {
        return {fmt::format("Failed to type text with accessibility API: error code {}",
                            pd::code_number(written.error())),
                false};
    }
    return {fmt::format("Successfully typed '{}' in text field using accessibility API", text), true};
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
