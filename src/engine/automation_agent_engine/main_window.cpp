/*
 * Queues work on the shell's UI thread that finds the window labelled main, shows and focuses it,
 * ignoring both results, and logs the line there. The string is moved into the closure.
 */
#include "engine/automation_agent_engine/main_window.hpp"

#include "engine/automation_agent_engine/module_log.hpp"
#include "platform/shell/current_shell.hpp"

namespace engine::automation_agent_engine {

void bring_main_window_to_front(std::string raised_line) {
    platform::shell::post_to_current([line = std::move(raised_line)](platform::shell::Shell& shell) {
        auto* window = shell.window(kMainWindowLabel);
        if (!window) return;
        (void)window->show();
        (void)window->set_focus();
        logger()->info("{}", line);
    });
}

}  // namespace engine::automation_agent_engine
