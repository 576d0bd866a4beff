#pragma once
// The "act" stage of a step: one decided action performed, reported as the
// outcome text the model sees next or the failure text. Kinds this build does
// not perform yet fail with a text naming the kind.

#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

ActionOutcome execute_action(const RunContext& run, const types::AgentAction& action);

}  // namespace engine::automation_agent_engine
