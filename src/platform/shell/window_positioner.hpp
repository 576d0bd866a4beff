#pragma once
// Moves the window `main` to a named place on its screen. Start-up registers one
// with its defaults; the page is granted none of its commands, so only native
// code places the window. Call it on the UI thread.

#include "core/result.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/window_position.hpp"

namespace platform::shell {

class WindowPositioner {
public:
    // Fails with "Window main not found" when the shell has no such window.
    core::Result<void> move_main_window(Shell& shell, WindowPosition position) const;
};

}  // namespace platform::shell
