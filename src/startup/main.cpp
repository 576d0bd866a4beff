// Process entry: the program's own choices of what the start-up library does not
// link. With a display the shell opens the window; without one it runs headless.
// Both serve the front end embedded in the program.

#include <memory>

#include "context/embedded_assets.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/headless/headless_shell.hpp"
#include "startup/entry.hpp"

int main(int argc, char** argv) {
    const auto& pages = context::embedded_assets();
    return startup::start(argc, argv, pages,
                          [&pages](const platform::shell::AppDescription& app,
                                   platform::shell::AppFolders folders) -> std::unique_ptr<platform::shell::Shell> {
                              if (auto shell = platform::shell::GtkShell::create(folders, app, pages)) return shell;
                              return std::make_unique<platform::shell::HeadlessShell>(std::move(folders), app.windows);
                          });
}
