#pragma once
// The executor loop of an agent-mode run: observe, let the executor decide one
// command against the current phase, and either carry it out or hand control
// back to the planner (PLAN, STUCK, COMPLETE). It ends when the planner
// completes or answers directly, when the user stops the run or when the
// executor keeps asking for a new plan for the same reason. There is no step
// limit. The entry has stored the first phase, the run id, the execution state
// and set STEP_NUMBER to 0 before.
//
//   auto looped = execute_agent_mode_loop(run, execution, automation.objective);

#include <string_view>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "engine/types/run_records.hpp"

namespace engine::automation_agent_engine {

enum class AgentRunEnd { Completed, Stopped };

// How the run ended: a stopped run's row closed, a completed one left open for
// the entry to close after its closing message. An error: a PLAN or STUCK loop
// (the row closed as failed) or a failed stage.
core::Result<AgentRunEnd> execute_agent_mode_loop(const RunContext& run, const types::ExecutionState& execution,
                                           std::string_view objective);

}  // namespace engine::automation_agent_engine
