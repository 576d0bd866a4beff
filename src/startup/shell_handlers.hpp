#pragma once
// How Vestrel lives in the tray: closing the window hides it, a left click on
// the tray icon toggles or raises it, "Quit" ends the application, and reopening
// the application (starting it again) shows the window again; where the
// desktop shows no tray, the log says so. An exit waits for a running
// automation to stop (orderly_exit.hpp); the single-instance lock file goes
// only when the process ends (entry.cpp).

#include <string>

#include "platform/shell/shell.hpp"

namespace startup {

void on_window_event(platform::shell::Window& window, platform::shell::WindowEvent& event);
void on_tray_event(platform::shell::Shell& shell, const platform::shell::TrayEvent& event);
void on_tray_menu(platform::shell::Shell& shell, const std::string& item_id);
void on_no_tray_host();
void on_run_event(platform::shell::Shell& shell, platform::shell::RunEvent& event);

}  // namespace startup
