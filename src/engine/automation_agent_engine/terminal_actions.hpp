#pragma once
// The terminal actions of a step: run a command and wait for it, start one in
// the background, and check, stop or read a background process by its id. Each
// returns the outcome text the model sees next, or the failure text.
//
//   auto outcome = terminal_run(run, action, notes);
//   // "Command completed (exit 0): ..." or an error such as "Command denied: ..."

#include <string>

#include "core/result.hpp"
#include "engine/automation_agent_engine/action_notes.hpp"
#include "engine/run_context.hpp"
#include "engine/terminal/executor/execution_types.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

using ActionOutcome = core::Result<std::string>;

// Runs "command" (in "cwd" when given) with a 900-second limit, showing any
// approval question while it waits.
ActionOutcome terminal_run(const RunContext& run, const types::AgentAction& action, const ActionNotes& notes);
// Starts "command" in the background and returns its process id.
ActionOutcome terminal_background(const RunContext& run, const types::AgentAction& action,
                                  const ActionNotes& notes);
ActionOutcome terminal_check(const types::AgentAction& action);
ActionOutcome terminal_kill(const types::AgentAction& action, const ActionNotes& notes);
// Polls up to ten times, 500 ms apart, until the process has output or has ended.
ActionOutcome terminal_read(const RunContext& run, const types::AgentAction& action,
                            const ActionNotes& notes);

// What a finished, refused, failed or auto-backgrounded TerminalRun tells the model.
ActionOutcome terminal_run_outcome(const std::string& command,
                                   const terminal::executor::ExecutionResult& result,
                                   const ActionNotes& notes);

}  // namespace engine::automation_agent_engine
