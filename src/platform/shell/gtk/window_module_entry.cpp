// The window module's entry (platform/shell/window_module.hpp).

#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/window_module.hpp"

namespace platform::shell {

// This function has C linkage for the window module. The folders are moved out of *folders, and
// the caller owns the shell returned, or null when no display opens.
extern "C" Shell* vestrel_create_window_shell(AppFolders* folders, const AppDescription* app,
                                              const AssetTable* pages) {
    return GtkShell::create(std::move(*folders), *app, *pages).release();
}

}  // namespace platform::shell
