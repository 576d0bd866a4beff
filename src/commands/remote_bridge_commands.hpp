#pragma once
// The window's bridge commands and the remote task command: the bridge status,
// starting the bridge, a new pairing code, the store in the bridge's shapes,
// stopping the current run, and running a remote task to its end.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::remote_bridge_commands {

core::Result<nlohmann::ordered_json> get_remote_bridge_status(const Invocation& call);
core::Result<nlohmann::ordered_json> start_remote_bridge(const Invocation& call);
core::Result<nlohmann::ordered_json> regenerate_pairing_code(const Invocation& call);
core::Result<nlohmann::ordered_json> get_all_automations_command(const Invocation& call);
core::Result<nlohmann::ordered_json> get_execution_history_command(const Invocation& call);
core::Result<nlohmann::ordered_json> get_execution_details_command(const Invocation& call);
core::Result<nlohmann::ordered_json> stop_remote_task(const Invocation& call);
core::Result<nlohmann::ordered_json> execute_remote_task(const Invocation& call);

}  // namespace commands::remote_bridge_commands
