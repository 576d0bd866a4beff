#pragma once
// Diagnostic commands for any application: list its actionable elements, and
// act on one of them at random.

#include <string_view>

#include "chrome_automation/automation_result.hpp"

namespace chrome_automation {

// Launches the application and lists its elements (the listing is the message).
AutomationResult get_app_actionable_elements(std::string_view name);

// Launches the application and acts on a random element of it.
AutomationResult perform_random_app_action(std::string_view name);

}  // namespace chrome_automation
