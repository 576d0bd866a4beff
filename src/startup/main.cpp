// Process entry: the program's own choices of what the start-up library does not
// link. With a display named, the window module (embedded in the program) opens
// the window; without one, or when the window cannot be opened, the program runs
// headless. Both serve the front end embedded in the program.

#include <memory>

#include "context/embedded_assets.hpp"
#include "core/heap.hpp"
#include "platform/shell/headless/headless_shell.hpp"
#include "platform/shell/window_module.hpp"
#include "startup/embedded_window_module.hpp"
#include "startup/entry.hpp"

int main(int argc, char** argv) {
    core::heap::keep_between_steps();
    const auto& pages = context::embedded_assets();
    return startup::start(argc, argv, pages,
                          [&pages](const platform::shell::AppDescription& app,
                                   platform::shell::AppFolders folders) -> std::unique_ptr<platform::shell::Shell> {
                              if (platform::shell::display_named()) {
                                  if (auto shell = platform::shell::open_window_shell(
                                          startup::embedded_window_module(), folders, app, pages))
                                      return shell;
                              }
                              return std::make_unique<platform::shell::HeadlessShell>(std::move(folders), app.windows);
                          });
}
