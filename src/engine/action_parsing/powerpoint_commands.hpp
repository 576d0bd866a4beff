#pragma once
// The presentation command language. It is parsed in full so that the step loop
// can refuse it with a clear message; nothing executes it. The parser is pure; an
// empty reasoning is replaced by the command's default.

#include <array>
#include <string>
#include <string_view>

#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

extern const std::array<std::string_view, 28> POWERPOINT_COMMAND_NAMES;

// Whether any presentation command name occurs anywhere in `text`.
bool contains_powerpoint_command(std::string_view text);

// "POWERPOINT_SET_TABLE_CELL:1:2:text", "POWERPOINT_SET_FONT:Arial", ...; none when
// the text starts with no presentation command name.
TableParse parse_powerpoint_command(std::string_view command, std::string reasoning);

}  // namespace engine::action_parsing
