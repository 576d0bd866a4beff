#pragma once
// Diagnostics of the desktop recorder and the accessibility trust: watch the
// front application for a few seconds and report what the observer saw, start
// observing one process, test the keyboard monitor, ask for and check trust.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::observation_commands {

// The front application (its name containing `targetAppName`) observed for five
// seconds: the actions seen and its window's content before and after.
core::Result<nlohmann::ordered_json> test_user_action_capture(const Invocation& call);

// The front application (its name containing `appName`) observed for five
// seconds: the actions collected and the content after.
core::Result<nlohmann::ordered_json> test_user_actions(const Invocation& call);

// Starts observing the process `pid` and returns at once (the desktop layer
// delivers notifications on its own thread).
core::Result<nlohmann::ordered_json> observe_app_for_actions(const Invocation& call);

// Hands four shortcut names to the running keyboard monitor.
core::Result<nlohmann::ordered_json> test_keyboard_monitoring(const Invocation& call);

// Lets the system ask the user for accessibility trust; the outcome is logged.
core::Result<nlohmann::ordered_json> prompt_for_accessibility_permissions(const Invocation& call);

// Whether the process is trusted, without asking the user.
core::Result<nlohmann::ordered_json> check_accessibility_permissions(const Invocation& call);

}  // namespace commands::observation_commands
