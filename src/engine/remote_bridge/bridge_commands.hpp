#pragma once
// What a paired client may ask: ping, the run state, the run history, the saved
// automations, starting a task and stopping the current one. Each command runs
// to its end on its connection's task and yields the answer for that client;
// task runs go on in tasks of their own and reach every client by broadcast.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/remote_bridge/bridge_app.hpp"
#include "engine/remote_bridge/bridge_messages.hpp"
#include "engine/remote_bridge/bridge_state.hpp"
#include "engine/remote_bridge/task_runs.hpp"

namespace engine::remote_bridge {

// None for an unknown type (logged).
std::optional<BridgeEvent> handle_command(const BridgeCommand& command, const BridgeApp& app,
                                          const BridgeState& state);

// `task_description` when a string, `automation_id` when an integer that fits
// 64 signed bits (not a fraction, not a string of digits), `agent_mode` only
// when JSON true. A payload that is no object gives none of them.
TaskStart read_execute_task(const nlohmann::json& payload);

// `limit` when an integer that fits 64 signed bits, else 20; then its low 32
// bits as a signed count (negative: no limit).
std::int32_t read_history_limit(const nlohmann::json& payload);

}  // namespace engine::remote_bridge
