// Process entry. With a display the shell opens the window; without one it runs headless.

#include <memory>

#include "startup/entry.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/headless/headless_shell.hpp"

int main(int argc, char** argv) {
    return startup::start(argc, argv,
                          [](const context::Context& context,
                             platform::shell::AppFolders folders) -> std::unique_ptr<platform::shell::Shell> {
                              if (auto shell = platform::shell::GtkShell::create(folders, context)) return shell;
                              return std::make_unique<platform::shell::HeadlessShell>(std::move(folders),
                                                                                      context.windows);
                          });
}
