/*
 * Handlers that the shell calls for window, tray and run events, keeping Vestrel alive in the
 * tray. A close request hides the window rather than ending it. A left-button release on the tray
 * icon either hides a focused, visible, unminimized main window or raises it. The "quit" menu item
 * exits with code 0, and an exit request goes ahead only when it has a code that exit_may_proceed
 * accepts. The main window is looked up by its label each time, and when it is missing the
 * handlers do nothing.
 */
#include "startup/shell_handlers.hpp"

#include <chrono>

#include "context/built_in_context.hpp"
#include "core/clock.hpp"
#include "startup/module_log.hpp"
#include "startup/orderly_exit.hpp"

namespace startup {
namespace {

using platform::shell::Window;

// Shows, restores and focuses the window, then keeps it above all others for a
// moment so that it surfaces over the front application. Failures are ignored.
void bring_to_front(Window& window, bool minimized) {
    (void)window.show();
    // Unminimize is tried only when the window was minimized; show alone does not restore it.
    if (minimized) (void)window.unminimize();
    (void)window.set_focus();
    // Both sleeps block the calling thread, about 200 ms in all, while the window is held on top
    // and then released.
    core::clock().sleep_for(std::chrono::milliseconds(100));
    (void)window.set_always_on_top(true);
    core::clock().sleep_for(std::chrono::milliseconds(100));
    (void)window.set_always_on_top(false);
}

}  // namespace

void on_window_event(Window& window, platform::shell::WindowEvent& event) {
    using Kind = platform::shell::WindowEvent::Kind;
    switch (event.kind) {
        case Kind::CloseRequested:
            // The close is cancelled before hiding, so the window survives and can be shown again
            // from the tray or by a Reopen.
            event.prevent_close();
            (void)window.hide();
            break;
        case Kind::Destroyed:
        case Kind::Other:
            break;
    }
}

void on_tray_event(platform::shell::Shell& shell, const platform::shell::TrayEvent& event) {
    using platform::shell::ButtonState;
    using platform::shell::MouseButton;
    using platform::shell::TrayEvent;
    // Only the release of the left button counts, so a single click toggles once; presses and
    // other buttons are ignored.
    if (event.kind != TrayEvent::Kind::Click || event.button != MouseButton::Left ||
        event.state != ButtonState::Up)
        return;
    Window* window = shell.window(context::kMainWindowLabel);
    if (!window) return;
    // A query that fails counts as false. So a focused, visible, unminimized window is hidden,
    // while a visible but unfocused one, or one whose focus cannot be read, is raised.
    bool visible = window->is_visible().value_or(false);
    bool minimized = window->is_minimized().value_or(false);
    auto focused = window->is_focused();
    if (focused && *focused && visible && !minimized) {
        (void)window->hide();
        return;
    }
    bring_to_front(*window, minimized);
}

void on_tray_menu(platform::shell::Shell& shell, const std::string& item_id) {
    if (item_id != "quit") return;
    shell.exit(0);
}

void on_no_tray_host() {
    log()->warn("No tray host found: the tray icon is not shown. Closing the window only hides it; "
               "start Vestrel again to show it");
}

void on_run_event(platform::shell::Shell& shell, platform::shell::RunEvent& event) {
    using Kind = platform::shell::RunEvent::Kind;
    switch (event.kind) {
        case Kind::ExitRequested:
            // Without a code the shell lost its last window; Vestrel stays in the tray.
            if (!event.exit_code || !exit_may_proceed(shell, *event.exit_code)) event.prevent_exit();
            break;
        case Kind::Reopen:
            // When any window is already visible, a Reopen changes nothing.
            if (event.has_visible_windows) return;
            if (Window* window = shell.window(context::kMainWindowLabel)) {
                (void)window->show();
                (void)window->set_focus();
            }
            break;
    }
}

}  // namespace startup
