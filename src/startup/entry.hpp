#pragma once
// The process's start: single-instance guard, then the builder steps, then the
// event loop until the application exits. Returns the process's exit code:
// 1 when another instance runs or the lock file cannot be written, 101 when a
// builder step fails (its message on standard error), else the loop's code.

#include "startup/builder.hpp"

namespace startup {

int start(int argc, char** argv, ShellFactory make_shell);

}  // namespace startup
