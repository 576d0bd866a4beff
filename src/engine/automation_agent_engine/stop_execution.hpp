#pragma once
// The engine's stop control: any caller (the stop command, the bots, the bridge,
// the stop-request listener) sets the flag; the step loop reads it every step.

#include <atomic>

#include "core/result.hpp"

namespace engine::automation_agent_engine {

inline std::atomic<bool> SHOULD_STOP_EXECUTION{false};

// Logs the request and sets SHOULD_STOP_EXECUTION. Never fails today; callers
// still handle an error.
core::Result<void> stop_execution();

}  // namespace engine::automation_agent_engine
