#pragma once
// The two replies that end the ordinary flow of steps: Complete writes the
// closing message and marks the run's state completed; Stuck asks for a new
// plan.

#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// The closing message comes from one stateless model call; when that call fails
// the message is "Automation completed successfully.". Then the task data are
// extracted (when switched on), the run's completion claimed, the message
// stored with the run and announced as "automation_completion_message"; the
// step loop closes the run. A stop before the claim fails the step instead.
ActionOutcome complete_action(const RunContext& run);

// Re-plans through trigger_replan; on success the run's model session starts
// again from the new plan. A stop during the re-plan fails the step with the
// stop's reason.
ActionOutcome stuck_action(const RunContext& run, const types::AgentAction& action);

}  // namespace engine::automation_agent_engine
