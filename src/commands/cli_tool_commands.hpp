#pragma once
// Commands over the command-line tools found on this machine.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::cli_tool_commands {

// The tools found by the last probe, sorted; an empty list before the first probe.
core::Result<nlohmann::ordered_json> get_detected_cli_tools(const Invocation& call);

// Empties the cache, probes the machine again and answers what it found.
core::Result<nlohmann::ordered_json> refresh_cli_probe(const Invocation& call);

}  // namespace commands::cli_tool_commands
