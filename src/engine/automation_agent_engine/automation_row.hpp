#pragma once
// The automation a run carries out, read from the store with the texts a step
// shows when it cannot be read.

#include <cstdint>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "entity/automation.hpp"

namespace engine::automation_agent_engine {

// "Failed to get automation: {}" or "Automation with ID {} not found".
core::Result<entity::automation::Automation> load_automation(const RunContext& run, std::int64_t id);

}  // namespace engine::automation_agent_engine
