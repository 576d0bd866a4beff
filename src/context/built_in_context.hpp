#pragma once
// The application's built-in context: its identity, the one window `main` and
// the default window icon (also the tray icon). Constant for the life of the
// process; the shell is built from it.

#include <string>
#include <vector>

#include "platform/shell/shell.hpp"

namespace context {

inline constexpr const char* kMainWindowLabel = "main";

struct Context {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<platform::shell::WindowConfig> windows;
    platform::shell::Icon default_window_icon;
};

// Built on first use.
const Context& built_in_context();

}  // namespace context
