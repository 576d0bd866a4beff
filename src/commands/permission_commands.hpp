#pragma once
// The per-application allow list of the recorder. A database failure is
// answered with its text.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::permission_commands {

// Sets the flag of the application at `appPath`; a path without a row changes nothing.
core::Result<nlohmann::ordered_json> update_app_permissions(const Invocation& call);

// Every permission row in the query's order.
core::Result<nlohmann::ordered_json> get_app_permissions(const Invocation& call);

}  // namespace commands::permission_commands
