/*
 * Builds the engine run context for a command-started run from the process clock, the current
 * desktop and script runner, the app's events and store, and the caller's stop token.
 */
#include "commands/run_context.hpp"

#include "core/clock.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace commands {

engine::RunContext run_context(const AppContext& app, std::stop_token stop) {
    return {.clock = core::clock(),
            .desktop = platform::desktop::current(),
            .scripts = platform::script::current(),
            .events = app.events(),
            .store = app,
            .stop = std::move(stop)};
}

}  // namespace commands
