#pragma once
// The windowed shell (gtk/, with GTK and WebKit) is built into a module of its
// own that the program carries inside its file and loads only when a display is
// named, so that a start without one never maps the window's libraries. The
// module holds the gtk/ backend alone: everything else it calls (this layer,
// core, their process-wide state) it takes from the program, which exports its
// symbols.

#include <cstddef>
#include <memory>
#include <span>

#include "platform/shell/app_description.hpp"
#include "platform/shell/asset_table.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

// The module's one entry (gtk/window_module_entry.cpp): the windowed shell,
// owned by the caller, or null when no display can be opened. `folders` is
// moved from; `app` and `pages` must outlive the shell.
extern "C" Shell* vestrel_create_window_shell(AppFolders* folders, const AppDescription* app,
                                              const AssetTable* pages);

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY, not empty).
bool display_named();

// Loads the module from `image` and asks it for the windowed shell. Null when
// the module cannot be loaded (logged with the loader's text) or no display can
// be opened; the caller then runs without a window.
std::unique_ptr<Shell> open_window_shell(std::span<const std::byte> image, const AppFolders& folders,
                                         const AppDescription& app, const AssetTable& pages);

}  // namespace platform::shell
