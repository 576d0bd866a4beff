#pragma once
// The application's handler of page commands: every call the shell delivers goes
// to the command registry; a name the registry does not handle is answered with
// the shell's failure for a command that does not exist.

#include "commands/registry.hpp"
#include "platform/shell/shell.hpp"

namespace commands {

// `registry` must outlive the handler.
platform::shell::CommandHandler command_dispatcher(Registry& registry);

// The application's handler: the full command table serving `events` and `state`,
// with task commands on `runtime`. The handler owns its registry; the three
// arguments must outlive it.
platform::shell::CommandHandler command_dispatcher(core::AppHandle& events,
                                                   configuration::state::AppState& state,
                                                   core::Runtime& runtime);

}  // namespace commands
