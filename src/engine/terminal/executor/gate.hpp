#pragma once
// The command gate, the only way the agent runs a shell command: text whose
// quotes do not balance is refused; then the policy judges every simple command
// and the gate refuses, runs, or asks the user and waits (60 seconds at most,
// ended by a stop of the run). What passes goes to the process runner. A
// coding-agent command is rewritten to run unattended before it is judged.
//
//   auto result = execute(run, "ls -la", {.timeout_secs = 900}, /*background=*/false);
//   if (result.denied) ... *result.error

#include <optional>
#include <string>
#include <string_view>

#include "engine/run_context.hpp"
#include "engine/terminal/executor/execution_types.hpp"

namespace engine::terminal::executor {

// Never fails: refusals come back with `denied` set and the reason in `error`.
ExecutionResult execute(const RunContext& run, std::string_view command, const ExecutionOptions& options,
                        bool background);

// The refusal text for text whose quotes do not balance, or none when they do.
std::optional<std::string> unbalanced_quotes(std::string_view command);

}  // namespace engine::terminal::executor
