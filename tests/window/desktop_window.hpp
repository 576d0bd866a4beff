#pragma once
// The program's main window on the test display as the desktop sees it: found
// among the display's top-level windows by its class, title and size, its map
// state read, and asked to close as a window manager's close button asks
// (the WM_DELETE_WINDOW protocol message).

#include <optional>

#include "core/result.hpp"

namespace window_test {

// The X window id of the program's main window, if the display has one.
std::optional<unsigned long> find_main_window();

// Whether the program's main window exists and is mapped on the screen.
bool main_window_viewable();

// Sends the close request of a window manager to the program's main window.
core::Result<void> close_main_window();

}  // namespace window_test
