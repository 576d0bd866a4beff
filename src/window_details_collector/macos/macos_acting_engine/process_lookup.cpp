/*
 * Finds the process id of a named application by mapping the name to its process name and asking
 * the current desktop for a process of that name. The id is returned as decimal text. A missing
 * process is an error.
 */
#include <fmt/format.h>

#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_acting_engine/application_names.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace window_details_collector::macos::macos_acting_engine {

core::Result<std::string> get_app_pid(std::string_view app_name) {
    auto log = core::logger_for("Vestrel::window_details_collector::macos::macos_acting_engine");
    // "vs code" becomes the process name "Code". An unknown name is looked up as written.
    std::string process = get_macos_process_name(app_name);
    // The name is the model's: logs and messages repeat an echo of it.
    const std::string shown = core::text_cut::echo(process);
    log->info("Looking for PID of '{}' (mapped from '{}')", shown, core::text_cut::echo(app_name));
    auto pid = platform::desktop::current().pid_of_process(process);
    if (!pid) return core::fail(fmt::format("Failed to get PID for {} (no running process with that name)", shown));
    log->info("Found PID for {} by name: {}", shown, *pid);
    return std::to_string(*pid);
}

}  // namespace window_details_collector::macos::macos_acting_engine
