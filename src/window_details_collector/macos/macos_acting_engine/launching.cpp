/*
 * Launches an application by the name the model gave: it maps the name to the application name
 * through application_names, asks the current desktop to launch it, and turns the result into an
 * ActionOutcome. Logs and messages show only an echo of the caller's name and of the failure text.
 */
#include <fmt/format.h>

#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_acting_engine/application_names.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace window_details_collector::macos::macos_acting_engine {

ActionOutcome launch_application(std::string_view name) {
    auto log = core::logger_for("Vestrel::window_details_collector::macos::macos_acting_engine");
    // The name is the model's: logs and messages repeat an echo of it.
    const std::string shown = core::text_cut::echo(name);
    log->info("Attempting to launch application: {}", shown);
    // The mapped name is what the desktop receives. The messages returned still use the caller's
    // name.
    std::string application = application_name_for(name);
    auto launched = platform::desktop::current().launch(application);
    if (!launched) {
        const auto& failure = launched.error();
        const std::string reason = core::text_cut::echo(failure.text);
        // When the launcher itself is unavailable, the log line leaves out the mapped name, since
        // no attempt with it was made.
        if (failure.launcher_unavailable) {
            auto message = fmt::format("Error launching {}: {}", shown, reason);
            log->error("{}", message);
            return {message, false};
        }
        log->error("Failed to launch {} (tried '{}'): {}", shown, core::text_cut::echo(application), reason);
        return {fmt::format("Failed to launch {}: {}", shown, reason), false};
    }
    log->info("Successfully launched {} (as '{}')", shown, core::text_cut::echo(application));
    return {fmt::format("Successfully launched {}", shown), true};
}

}  // namespace window_details_collector::macos::macos_acting_engine
