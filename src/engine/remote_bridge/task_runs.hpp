#pragma once
// Remote task runs: each runs in a task of its own under the run slot lease its
// starter took, and tells every paired client how it began and ended.
//
// With an automation id the saved automation runs (the description, when not
// empty, as additional instructions); without one a new automation named after
// the description is stored first and runs with the description.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/remote_bridge/bridge_app.hpp"
#include "engine/remote_bridge/bridge_state.hpp"

namespace engine::remote_bridge {

struct TaskStart {
    std::optional<std::int64_t> automation_id;
    std::string description;
    bool agent_mode = false;
};

// Returns at once; the run gives the lease back after its last broadcast.
void start_task_run(const BridgeApp& app, const BridgeState& state, automation_agent_engine::RunLease lease,
                    TaskStart start);

// A new automation with empty scripts; its id.
core::Result<std::int64_t> create_named_automation(const configuration::state::ServiceAccess& store,
                                                   const std::string& name, const std::string& objective);

// Stops the run holding the run slot, if any, and closes its record as stopped.
void stop_current_run(core::AppHandle& events, const configuration::state::ServiceAccess& store);

// The outcome of a run under `lease`: a stop of that run counts as stopped, whatever the run returned.
enum class RunEnd { Completed, Stopped, Failed };
RunEnd run_end(const automation_agent_engine::RunLease& lease, const core::Result<void>& outcome);

}  // namespace engine::remote_bridge
