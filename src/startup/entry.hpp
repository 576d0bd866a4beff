#pragma once
// The process's start: single-instance guard, then the builder steps, then the
// event loop until the application exits. Returns the process's exit code:
// 1 when another instance runs (which is asked to show its window first) or the
// lock file cannot be written, 101 when a builder step fails (its message on
// standard error), else the loop's code.

#include "startup/builder.hpp"

namespace startup {

// `pages` is the front end the program embeds; it outlives the start.
int start(int argc, char** argv, const platform::shell::AssetTable& pages, ShellFactory make_shell);

}  // namespace startup
