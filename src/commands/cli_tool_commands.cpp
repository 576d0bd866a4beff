/*
 * Answers the probe's cached tool list, or an empty list when nothing is cached. A refresh clears
 * the cache, runs a new probe and answers through the same reader.
 */
#include "commands/cli_tool_commands.hpp"

#include "engine/cli_probe/cli_probe.hpp"

namespace commands::cli_tool_commands {

core::Result<nlohmann::ordered_json> get_detected_cli_tools(const Invocation&) {
    return nlohmann::ordered_json(engine::cli_probe::get_cached_tools().value_or(std::vector<std::string>{}));
}

core::Result<nlohmann::ordered_json> refresh_cli_probe(const Invocation& call) {
    engine::cli_probe::clear_cache();
    engine::cli_probe::probe_and_cache();
    return get_detected_cli_tools(call);
}

}  // namespace commands::cli_tool_commands
