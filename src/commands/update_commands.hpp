#pragma once
// The page's manual path to the application's updater: look for a newer version,
// and install it.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::update_commands {

// {version, date, body} of a newer version, or null when there is none.
core::Result<nlohmann::ordered_json> check_for_updates(const Invocation& call);

// Checks again, then downloads, verifies and installs the newer version; null
// once installed. The running process keeps its version.
core::Result<nlohmann::ordered_json> install_update(const Invocation& call);

}  // namespace commands::update_commands
