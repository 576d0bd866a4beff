#pragma once
// Performs an ExcelCommand action: one command from its keys, or a batch or
// chain from its raw text, part by part.
//
//   EXCEL_BOLD:A1:H1|||A4:H4                  bold on both ranges
//   EXCEL_BATCH:EXCEL_BOLD:A1|||EXCEL_NEW_SHEET:Data
//   EXCEL_SET_FILL_COLOR:A1:red|||B1:blue     a part without a name continues
//                                             the command last named

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/app_commands/excel_macos/excel_parameters.hpp"
#include "platform/script/script.hpp"

namespace engine::app_commands::excel_macos {

// Error "Missing command parameter" without "command"; a batch when
// "raw_input" holds "|||" or the command is EXCEL_BATCH.
core::Result<std::string> execute_excel_command_from_params(platform::script::ScriptRunner& scripts,
                                                            const ParameterMap& parameters);

// Every part runs, or is recorded as "Part {n}: {error}"; the replies fold as
// ChainResults says. A chain led by a command without arguments runs that
// command first.
core::Result<std::string> execute_chained_excel_commands(platform::script::ScriptRunner& scripts,
                                                         std::string_view leading_command,
                                                         std::string_view raw_input);

}  // namespace engine::app_commands::excel_macos
