#pragma once
// Runs one spreadsheet command as a constant script for the spreadsheet
// application, every value passed as a script argument, and follows its reply
// with a one-line summary of the open workbook.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/script/script.hpp"

namespace engine::app_commands::excel_macos {

// `command` is a name without its colon ("EXCEL_SET_CELL"); `parameters` are
// positional. The reply is the script's output, then a line feed and the
// workbook summary when there is one. Errors, before anything runs: "Unknown
// Excel command: {}", the command's missing-parameter text, a value that breaks
// its rule, "Cannot create the save folder ..."; after: "Excel command failed:
// {}" with the script layer's error.
core::Result<std::string> execute_excel_command(platform::script::ScriptRunner& scripts,
                                                std::string_view command,
                                                std::span<const std::string> parameters);

// "Workbook '{}' has sheets: [{}] | Active: {} | Open workbooks: {}"; none when
// the script fails or answers blank.
std::optional<std::string> get_workbook_summary(platform::script::ScriptRunner& scripts);

// The six read commands (EXCEL_GET_...), by exact name.
bool is_data_retrieval_command(std::string_view command);

// `output`, then a line feed and the summary when there is one.
std::string with_workbook_summary(platform::script::ScriptRunner& scripts, std::string output);

}  // namespace engine::app_commands::excel_macos
