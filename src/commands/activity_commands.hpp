#pragma once
// Commands over the recorded activity.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::activity_commands {

// Today's activity items (the UTC day), or an empty list when they cannot be
// read. The `action` argument is required but not used.
core::Result<nlohmann::ordered_json> refresh_activity_log(const Invocation& call);

}  // namespace commands::activity_commands
