#pragma once
// Whether a command line runs the command-line coding agent: some simple command
// of its lists and pipelines has `claude`, or a path ending in "/claude", as its
// command word. Words are read as the shell reads them, so a commit message or an
// argument that mentions the agent does not count. Text the shell reader cannot
// read (a here-document, a subshell, an unclosed quote) is not a coding-agent
// command.
//
//   is_claude_cli_command("cd app && claude -p 'fix the tests'")  // true
//   is_claude_cli_command("git commit -m 'ask claude later'")     // false

#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::claude_cli_parser {

bool is_claude_cli_command(std::string_view command);

// The simple commands of `command` that run the coding agent, with the words'
// places in `command`; empty when there are none or the text cannot be read.
std::vector<permissions::SimpleCommand> coding_agent_commands(std::string_view command);

}  // namespace engine::terminal::claude_cli_parser
