#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_acting_engine/application_names.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace window_details_collector::macos::macos_acting_engine {

ActionOutcome launch_application(std::string_view name) {
    auto log = core::logger_for("Vestrel::window_details_collector::macos::macos_acting_engine");
    log->info("Attempting to launch application: {}", name);
    std::string application = application_name_for(name);
    auto launched = platform::desktop::current().launch(application);
    if (!launched) {
        const auto& failure = launched.error();
        if (failure.launcher_unavailable) {
            auto message = fmt::format("Error launching {}: {}", name, failure.text);
            log->error("{}", message);
            return {message, false};
        }
        log->error("Failed to launch {} (tried '{}'): {}", name, application, failure.text);
        return {fmt::format("Failed to launch {}: {}", name, failure.text), false};
    }
    log->info("Successfully launched {} (as '{}')", name, application);
    return {fmt::format("Successfully launched {}", name), true};
}

}  // namespace window_details_collector::macos::macos_acting_engine
