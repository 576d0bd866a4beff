#pragma once
// The shell the application runs in, for code below start-up that must reach
// the window (a run that raises `main` for the user). Start-up installs it for
// the life of the shell's event loop; without one, such requests are dropped.
//
//   platform::shell::post_to_current([](Shell& shell) { ... on the UI thread ... });

#include <functional>

#include "platform/shell/shell.hpp"

namespace platform::shell {

// Installs `shell`; nullptr removes it (and waits for a post in progress).
void set_current(Shell* shell);
// What set_current installed; nullptr when none.
Shell* installed();
// Queues `task` for the UI thread of the installed shell; false when none is installed.
bool post_to_current(std::move_only_function<void(Shell&)> task);

}  // namespace platform::shell
