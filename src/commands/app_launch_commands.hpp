#pragma once
// Launching an application and the element diagnostics, answered as
// {"success": flag, "message": text}.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::app_launch_commands {

core::Result<nlohmann::ordered_json> launch_app(const Invocation& call);
core::Result<nlohmann::ordered_json> get_app_actionable_elements(const Invocation& call);
core::Result<nlohmann::ordered_json> perform_random_app_action(const Invocation& call);

}  // namespace commands::app_launch_commands
