#pragma once
// The platform layers' backends for this machine, chosen from the environment.
// The program chooses them while it builds (the shell in main.cpp, which alone
// links the window toolkit); the developer tools call these too.

#include <memory>

#include "platform/desktop/desktop.hpp"

namespace startup {

// The simulated desktop loaded from the fixture that VESTREL_SIM_DESKTOP names,
// else (unset, empty or unreadable, the last logged) an empty simulated desktop.
std::unique_ptr<platform::desktop::Desktop> desktop_from_environment();

// Installs desktop_from_environment() as the process-wide desktop for the rest
// of the process; later calls keep the first one.
void install_desktop_from_environment();

// The desktop's secret service when one answers, otherwise no store (credentials
// stay in their settings rows), with one warning in the log.
void init_secret_store();

}  // namespace startup
