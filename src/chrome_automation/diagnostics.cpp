#include "chrome_automation/diagnostics.hpp"

#include <chrono>

#include <fmt/format.h>

#include "chrome_automation/app_launcher.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_acting_engine/application_names.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/listing.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/random_action.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/observation.hpp"

namespace chrome_automation {

namespace detector = window_details_collector::macos::macos_action_detector_engine;

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::chrome_automation");
    return log;
}

struct LaunchedApp {
    std::string pid;
    std::vector<detector::ActionableElement> elements;
};

// Launches, lets the application settle, finds its process under the name the
// launched application runs as ("chrome" runs as "Google Chrome", "vscode" as
// "Code") and collects its elements.
std::expected<LaunchedApp, AutomationResult> launch_and_collect(std::string_view name) {
    auto launched = launch_app(name);
    if (!launched.success) return std::unexpected(launched);
    bool browser = name.find("Chrome") != std::string_view::npos || name.find("Safari") != std::string_view::npos ||
                   name.find("Firefox") != std::string_view::npos || name.find("Edge") != std::string_view::npos;
    core::clock().sleep_for(std::chrono::milliseconds(browser ? 750 : 500));
    const std::string process = window_details_collector::macos::macos_acting_engine::get_macos_process_name(name);
    auto pid = platform::desktop::current().pid_of_process(process);
    if (!pid) {
        auto message = fmt::format("Failed to get PID for {}: no running process named '{}'", name, process);
        logger()->error("{}", message);
        return std::unexpected(AutomationResult{false, message});
    }
    LaunchedApp app{std::to_string(*pid), {}};
    window_details_collector::macos::macos_accessibility_engine::observe_by_pid(app.pid);
    app.elements = detector::get_actionable_elements_by_pid(app.pid).elements;
    return app;
}

}  // namespace

AutomationResult get_app_actionable_elements(std::string_view name) {
    logger()->info("Attempting to get actionable UI elements from {}", name);
    auto app = launch_and_collect(name);
    if (!app) return app.error();
    if (app->elements.empty()) return {false, "Failed to get actionable elements - no UI elements found"};
    return {true, detector::format_actionable_elements(app->elements)};
}

AutomationResult perform_random_app_action(std::string_view name) {
    logger()->info("Attempting to perform a random action in {}", name);
    auto app = launch_and_collect(name);
    if (!app) return app.error();
    auto outcome = detector::pick_random_element_and_act(app->pid);
    if (app->elements.empty() || outcome.success) return {outcome.success, outcome.message};
    logger()->info("Found elements with get_actionable_elements but couldn't act on them");
    return {false, fmt::format("{}\n\nNote: Found {} actionable elements with 'Get Actionable Elements' but couldn't "
                               "perform actions on them. This could be because elements are visible in the "
                               "accessibility tree but not actually interactive, which can happen due to "
                               "application security restrictions.",
                               outcome.message, app->elements.size())};
}

}  // namespace chrome_automation
