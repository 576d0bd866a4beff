#pragma once
// The spreadsheet command language: EXCEL_TYPE enters cell data, the commands of
// EXCEL_COMMAND_NAMES format, read and save. The parsers are pure; an empty
// reasoning is replaced by the command's default.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

extern const std::array<std::string_view, 38> EXCEL_COMMAND_NAMES;

// The parameter keys of a command (without EXCEL_BATCH, which has none of its
// own), in the order the command takes them; empty for a command without
// arguments; none for an unknown name.
std::optional<std::vector<std::string_view>> excel_parameter_keys(std::string_view command);

// Whether any spreadsheet command name occurs anywhere in `text`.
bool contains_excel_command(std::string_view text);

// "EXCEL_TYPE:A1:Revenue|||B1:=SUM(B2:B9)" or "EXCEL_TYPE:{\"A1\": \"Revenue\"}":
// "cell_data" holds the pairs joined by "|||", or the JSON object text.
ParsedAction parse_excel_type_command(std::string_view command, std::string reasoning);

// "EXCEL_SET_CELL:A1:=SUM(A2:A5)", "EXCEL_BOLD:A1:D1|||A5:D5" (a chain), ...; none
// when the text starts with no spreadsheet command name.
TableParse parse_excel_applescript_command(std::string_view command, std::string reasoning);

}  // namespace engine::action_parsing
