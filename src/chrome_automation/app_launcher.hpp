#pragma once
// Starting or bringing forward a desktop application by the name a user or the
// model gave it ("chrome", "vs code", "Calendar").

#include <string>
#include <string_view>

#include "chrome_automation/automation_result.hpp"
#include "core/result.hpp"

namespace chrome_automation {

// Launches through the desktop layer, by the acting engine's application names;
// the message names the application as the caller wrote it.
AutomationResult launch_app(std::string_view name);

// Runs an application script through the script layer.
core::Result<std::string> execute_applescript(std::string_view script);

}  // namespace chrome_automation
