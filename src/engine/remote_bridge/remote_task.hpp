#pragma once
// A task that arrived from outside the window, run to its end: a saved
// automation (in agent mode when asked), a new agent-mode automation made from
// the text, or an automation the planner generates from the text. While another
// run holds the run slot nothing is stored, generated or started.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "engine/remote_bridge/bridge_app.hpp"

namespace engine::remote_bridge {

struct RemoteTaskRequest {
    std::string task_description;
    std::optional<std::int64_t> automation_id;
    bool agent_mode = false;
};

// "Task completed", or the error of the step that failed.
core::Result<std::string> execute_remote_task(const BridgeApp& app, const RemoteTaskRequest& request);

}  // namespace engine::remote_bridge
