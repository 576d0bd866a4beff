#include "window_details_collector/macos/macos_action_detector_engine/random_action.hpp"

#include <map>

#include <fmt/format.h>

#include "core/random.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_actions.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

namespace pd = platform::desktop;

namespace {

ActionOutcome click(pd::Desktop& desktop, const ElementPair& pair) {
    const auto& r = pair.record;
    std::string label = !r.title.empty() ? r.title : !r.description.empty() ? r.description : "unnamed";
    return try_multiple_actions(desktop, pair.element, label, r.role);
}

ActionOutcome type_test_text(pd::Desktop& desktop, const pd::Element& element) {
    if (auto focused = desktop.perform_action(element, "AXFocus"); !focused) {
        logger()->warn("Failed to focus text field for typing");
        return {"Failed to focus text field for typing", false};
    }
    logger()->info("Successfully focused text field, attempting to type");
    const std::string text = "Hello, this is a test";
    auto written = desktop.set_attribute(element, "AXValue", text);
    if (!written) {
        auto message = fmt::format("Failed to type in text field: error code {}", pd::code_number(written.error()));
        logger()->warn("{}", message);
        return {message, false};
    }
    auto message = fmt::format("Successfully typed '{}' in text field", text);
    logger()->info("{}", message);
    return {message, true};
}

}  // namespace

ActionOutcome pick_random_element_and_act(std::string_view pid_text) {
    logger()->info("Finding and acting on a random element in application with PID: {}", pid_text);
    auto pid = action_pid(pid_text);
    if (!pid) return pid.error();
    auto& desktop = pd::current();
    auto windows = read_windows(desktop, desktop.application(*pid));
    if (!windows) {
        auto message = fmt::format("Failed to get windows: {}", pd::code_number(windows.error()));
        logger()->warn("{}", message);
        return {message, false};
    }
    if (windows->empty()) return {"No windows found in application", false};
    std::string screen_text;
    auto pairs = collect_window_pairs(desktop, *windows, collection_time_budget, screen_text);
    logger()->info("Found {} total potential elements before filtering", pairs.size());
    if (pairs.empty()) return {"No UI elements found (empty accessibility tree)", false};

    std::size_t disabled = 0;
    std::map<std::string, std::size_t> roles;
    for (const auto& pair : pairs) {
        if (!pair.record.enabled) ++disabled;
        ++roles[pair.record.role];
    }
    logger()->info("Found {} disabled elements that will be filtered out", disabled);
    for (const auto& [role, count] : roles) logger()->info("Found {} elements with role: {}", count, role);

    std::vector<const ElementPair*> candidates;
    bool permissive = disabled > pairs.size() / 2;
    if (permissive) logger()->info("Most elements are reported as disabled - using permissive mode to select elements");
    for (const auto& pair : pairs)
        if (permissive || pair.record.enabled) candidates.push_back(&pair);
    const ElementPair& chosen = *candidates[core::random().below(candidates.size())];
    const auto& r = chosen.record;
    logger()->info("Attempting to interact with element: {} - '{}' (enabled: {})", r.role,
                   !r.title.empty() ? r.title : r.description, r.enabled);

    bool button_like = r.role.contains("AXButton") || r.role.contains("AXMenuItem") ||
                       r.role.contains("AXCheckBox") || r.role.contains("AXRadioButton");
    if (!button_like && (r.role.contains("AXTextField") || r.role.contains("AXTextArea"))) {
        return type_test_text(desktop, chosen.element);
    }
    return click(desktop, chosen);
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
