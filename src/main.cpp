// Process entry. Without a display the shell runs headless.

#include <memory>

#include "main/entry.hpp"
#include "platform/shell/headless/headless_shell.hpp"

int main(int argc, char** argv) {
    return startup::start(argc, argv, [](const context::Context& context, platform::shell::AppFolders folders) {
        return std::make_unique<platform::shell::HeadlessShell>(std::move(folders), context.windows);
    });
}
