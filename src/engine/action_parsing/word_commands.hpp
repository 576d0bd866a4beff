#pragma once
// The word-processor command language. The parser is pure; an empty reasoning is
// replaced by the command's default.

#include <array>
#include <string>
#include <string_view>

#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

extern const std::array<std::string_view, 39> WORD_COMMAND_NAMES;

// Whether any word-processor command name occurs anywhere in `text`.
bool contains_word_command(std::string_view text);

// "WORD_FIND_REPLACE:old:new", "WORD_INSERT_HEADING:14:Title",
// "WORD_BOLD:::WORD_ITALIC" (a chain), ...; none when the text starts with no
// word-processor command name.
TableParse parse_word_applescript_command(std::string_view command, std::string reasoning);

}  // namespace engine::action_parsing
