#pragma once
// The application's data and log folders on Linux:
//   data: $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>
//   log:  the "logs" folder inside it
// Resolving creates nothing.

#include <string_view>

#include "core/result.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

// Fails when neither XDG_DATA_HOME nor a home folder is known.
core::Result<AppFolders> resolve_app_folders(std::string_view identifier);

}  // namespace platform::shell
