#include "monitoring/active_windows/active_windows.hpp"

#include <exception>

#include "core/log.hpp"

namespace monitoring::active_windows {

platform::desktop::FrontWindow get_active_window() {
    auto log = core::logger_for("Vestrel::monitoring::active_windows");
    auto& desktop = platform::desktop::current();
    try {
        if (!desktop.front_application()) {
            log->info("get_active_window: frontmostApplication is nil, returning default");
            return {};
        }
        auto window = desktop.front_window();
        if (!window) {
            log->info("error occurred while getting the active window");
            return {};
        }
        return *window;
    } catch (const std::exception&) {
        log->info("get_active_window panicked (likely null pointer from unusual app like Screen Saver)");
        return {};
    }
}

}  // namespace monitoring::active_windows
