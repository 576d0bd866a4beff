#pragma once
// The usage the page shows: the signed-in user's usage sessions summed and
// listed, and the tally of model calls made outside runs.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::usage_commands {

// All-time and this month's (from the first of the month, 00:00 UTC) sums.
core::Result<nlohmann::ordered_json> get_usage_stats(const Invocation& call);

// The newest `limit` sessions (a negative limit: all), each with its automation's name.
core::Result<nlohmann::ordered_json> get_usage_history(const Invocation& call);

core::Result<nlohmann::ordered_json> get_standalone_tally(const Invocation& call);

}  // namespace commands::usage_commands
