/*
 * Finds the simple commands of a shell line whose command word is the coding agent. It splits the
 * line with the permissions shell reader, keeping substitutions, and keeps only commands whose
 * first word is `claude` or ends in "/claude".
 */
#include "engine/terminal/claude_cli_parser/command_detection.hpp"

#include <algorithm>

namespace engine::terminal::claude_cli_parser {
namespace {

bool runs_coding_agent(const permissions::SimpleCommand& command) {
    if (command.words.empty()) return false;
    const std::string& word = command.words.front().value;
    return word == "claude" || word.ends_with("/claude");
}

}  // namespace

std::vector<permissions::SimpleCommand> coding_agent_commands(std::string_view command) {
    auto commands = permissions::split_simple_commands(command, permissions::Substitutions::Keep);
    // A split failure yields no commands, so text the reader cannot read never counts as the
    // agent.
    if (!commands) return {};
    std::erase_if(*commands, [](const auto& c) { return !runs_coding_agent(c); });
    return std::move(*commands);
}

bool is_claude_cli_command(std::string_view command) { return !coding_agent_commands(command).empty(); }

}  // namespace engine::terminal::claude_cli_parser
