#pragma once
// The two commands that take a block of the reply rather than a line: a file to
// write and a note for the run's working memory. Each computes its own reasoning.

#include <string_view>

#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

// "WRITE_FILE: path\n<content>\nWRITE_FILE_END || reasoning": everything between
// the path line and the end marker is written unchanged. Without the marker the
// content ends at the reply's last " || ". `reply` holds "WRITE_FILE:".
ParsedAction parse_file_block(std::string_view reply);

// "MEMORY_SAVE: <text, possibly several lines> || reasoning". `reply` holds
// "MEMORY_SAVE:". The reasoning is empty when the text after the last " || " is.
ParsedAction parse_memory_block(std::string_view reply);

}  // namespace engine::action_parsing
