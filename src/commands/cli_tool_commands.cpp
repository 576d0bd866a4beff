#include "commands/cli_tool_commands.hpp"

#include "engine/cli_probe/cli_probe.hpp"

namespace commands::cli_tool_commands {

core::Result<nlohmann::ordered_json> get_detected_cli_tools(const Invocation&) {
    return nlohmann::ordered_json(engine::cli_probe::get_cached_tools().value_or(std::vector<std::string>{}));
}

}  // namespace commands::cli_tool_commands
