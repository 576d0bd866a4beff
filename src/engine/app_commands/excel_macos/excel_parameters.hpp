#pragma once
// The positional parameters of a spreadsheet command: from an action's keys,
// or from the parameter text of one part of a batch or chain.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::app_commands::excel_macos {

using ParameterMap = std::map<std::string, std::string>;

// The values of the command's keys in its order. Errors: "Missing {key}" for the
// first absent key; "Unknown Excel command: {}".
core::Result<std::vector<std::string>> build_param_vec(std::string_view command,
                                                       const ParameterMap& parameters);

// "A1:5" for EXCEL_SET_CELL, "B2:B10:currency" for EXCEL_FORMAT_CELLS, ... The
// command is compared in upper case; the errors quote it as handed in.
core::Result<std::vector<std::string>> parse_sub_command_params(std::string_view command,
                                                                std::string_view text);

}  // namespace engine::app_commands::excel_macos
