#pragma once
// Starts one shell command the gate let through, as
// `/bin/bash --noprofile --norc -c TEXT` in a session of its own, registers it,
// announces it to the page and either leaves it in the background at once or
// waits for it: until it exits, its hard time limit passes (everything it
// started is killed: by the helper of a confined command, else as its group),
// the run is stopped (likewise), or it has run long enough to be left running
// in the background. A confined command that failed because the boundary
// refused something gets a note that says so (boundary_note.hpp). Package-manager and build commands get a
// pseudo-terminal as standard output and error, so they stream their output.
// A coding-agent command runs on pipes, is never left in the background (its
// time limit and a stop still end it), streams its output to the page as the
// agent's events, yields the agent's clean answer and, after it succeeded,
// leaves its session for the next coding-agent command to resume.

#include <string>

#include "engine/run_context.hpp"
#include "engine/terminal/executor/execution_types.hpp"

namespace engine::terminal::executor {

// Never fails: every failure is carried in the result.
ExecutionResult run_command(const RunContext& run, const permissions::ResolvedCommand& resolved,
                            const ExecutionOptions& options, bool background);

// Whether the command gets a pseudo-terminal ("npm install", "git clone ...").
bool wants_terminal(std::string_view command);

}  // namespace engine::terminal::executor
