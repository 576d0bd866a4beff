#pragma once
// Time the run waits for the user is not billed. A wait starts the usage pause
// unless another wait already holds it, and only the wait that started it ends
// it, adding its length to TOTAL_PAUSED_DURATION.
//
//   const bool owns = start_usage_pause(run);
//   ... wait for the user ...
//   if (owns) end_usage_pause(run);

#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

// True when this call started the pause.
bool start_usage_pause(const RunContext& run);
void end_usage_pause(const RunContext& run);

}  // namespace engine::automation_agent_engine
