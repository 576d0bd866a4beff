/*
 * Asks the current desktop for the front application and window. It returns the empty FrontWindow
 * when no application is in front, the window cannot be read or a std::exception is thrown.
 */
#include "monitoring/active_windows/active_windows.hpp"

#include <exception>

#include "core/condition_onset.hpp"
#include "core/log.hpp"

namespace monitoring::active_windows {

platform::desktop::FrontWindow get_active_window() {
    auto log = core::logger_for("Vestrel::monitoring::active_windows");
    auto& desktop = platform::desktop::current();
    try {
        // Asked at every step: an empty desktop is logged once, when it begins.
        static core::ConditionOnset nothing_in_front;
        // nothing_in_front is static, so one onset state is shared by every call for the life of
        // the process.
        const bool none = !desktop.front_application();
        if (nothing_in_front.begins(none))
            log->info("get_active_window: frontmostApplication is nil, returning default");
        if (none) return {};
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
