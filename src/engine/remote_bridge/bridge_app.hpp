#pragma once
// What the bridge reaches of the application: its events, its store, the
// runtime that carries the bridge's tasks and where remote tasks run.

#include <memory>

#include "configuration/state.hpp"
#include "core/events.hpp"
#include "engine/remote_bridge/task_runner.hpp"

namespace core {
class Runtime;
}

namespace engine::remote_bridge {

// Everything referred to outlives the runtime's tasks.
struct BridgeApp {
    core::AppHandle& events;
    const configuration::state::ServiceAccess& store;
    core::Runtime& runtime;
    std::shared_ptr<TaskRunner> runner;
    // Owns what the references above point to when nothing else outlives the server.
    std::shared_ptr<const void> keep_alive;
};

}  // namespace engine::remote_bridge
