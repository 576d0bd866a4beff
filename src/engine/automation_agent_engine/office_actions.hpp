#pragma once
// The Office actions of a step: cell entry and spreadsheet commands for the
// spreadsheet application, commands for the word processor. Each returns the
// outcome text the model sees next, or the failure text.

#include "engine/automation_agent_engine/action_notes.hpp"
#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// Fills the cells of "cell_data" with one script.
ActionOutcome excel_type_action(const RunContext& run, const types::AgentAction& action);
ActionOutcome excel_command_action(const RunContext& run, const types::AgentAction& action,
                                   const ActionNotes& notes);
// The output of a read command also goes to the working memory as "Word data: {}".
ActionOutcome word_command_action(const RunContext& run, const types::AgentAction& action,
                                  const ActionNotes& notes);

}  // namespace engine::automation_agent_engine
