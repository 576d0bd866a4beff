#pragma once
// The two replies that end the ordinary flow of steps: Complete writes the
// closing message and marks the run's state completed; Stuck asks for a new
// plan.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/types/run_records.hpp"
#include "entity/automation.hpp"

namespace engine::automation_agent_engine {

// The closing message comes from one stateless model call; when that call fails
// the message is "Automation completed successfully.". Stored with the run and
// announced as "automation_completion_message".
ActionOutcome complete_action(const RunContext& run);

// Re-plans through trigger_replan; on success the run's model session starts
// again from the new plan.
ActionOutcome stuck_action(const RunContext& run, const types::AgentAction& action);

// A new plan for a run that is stuck.
core::Result<std::string> trigger_replan(const RunContext& run,
                                         const entity::automation::Automation& automation,
                                         const types::ExecutionState& execution,
                                         const std::vector<std::string>& history, const std::string& reason,
                                         std::int32_t step_number);

}  // namespace engine::automation_agent_engine
