#pragma once
// The desktop window's view of the bridge and of the store in the bridge's
// shapes: the bridge status, starting the server, a new pairing code, the saved
// automations, the run history, one run with its steps, and stopping the
// current run.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "engine/remote_bridge/bridge_app.hpp"
#include "engine/remote_bridge/bridge_state.hpp"

namespace engine::remote_bridge {

// {connected_clients, pairing_code, port, running}
nlohmann::json get_remote_bridge_status(const BridgeState& state);
// Binds before it answers {message, pairing_code, port, running}: "Bridge is
// already running" or "Bridge server starting"; a failed bind fails the call.
core::Result<nlohmann::json> start_remote_bridge(const BridgeApp& app, const BridgeState& state);
std::string regenerate_pairing_code(const BridgeState& state);

core::Result<nlohmann::json> get_all_automations_command(const configuration::state::ServiceAccess& store);
core::Result<nlohmann::json> get_execution_history_command(const configuration::state::ServiceAccess& store,
                                                           std::int32_t limit);
// {run, steps}; "Execution run {id} not found" when there is no such run.
core::Result<nlohmann::json> get_execution_details_command(const configuration::state::ServiceAccess& store,
                                                           std::int64_t execution_run_id);
// Stops the run holding the run slot, if any, and closes its record as stopped.
std::string stop_remote_task(core::AppHandle& events, const configuration::state::ServiceAccess& store);

}  // namespace engine::remote_bridge
