#pragma once
// The terminal commands: run a command, start one in the background, and check,
// stop or read a background process.

#include <array>
#include <string>
#include <string_view>

#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

inline constexpr std::array<std::string_view, 5> TERMINAL_COMMAND_NAMES = {
    "TERMINAL_RUN:", "TERMINAL_BACKGROUND:", "TERMINAL_CHECK:", "TERMINAL_KILL:", "TERMINAL_READ:",
};

// Whether any terminal command name occurs anywhere in `text`.
bool contains_terminal_command(std::string_view text);

// "TERMINAL_RUN:ls -la::/tmp" runs "ls -la" in /tmp (the folder follows the last
// "::"); "TERMINAL_KILL:42" names a process. None when the text starts with no
// terminal command name. An empty reasoning is replaced by the command's default.
TableParse parse_terminal_command(std::string_view command, std::string reasoning);

}  // namespace engine::action_parsing
