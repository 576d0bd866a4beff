#pragma once
// What a shell needs to know about the application it hosts: its identity (the
// page may ask for it), its windows, its icon and which of the shell's own
// commands its pages may call. Start-up hands over the built-in context's.

#include <string>
#include <vector>

#include "platform/shell/capabilities.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

struct AppDescription {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    Icon default_window_icon;
    CapabilityList capabilities;
};

}  // namespace platform::shell
