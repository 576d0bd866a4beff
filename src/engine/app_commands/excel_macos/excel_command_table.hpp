#pragma once
// The spreadsheet commands as rows: parameter rule, script and arguments.

#include <span>

#include "engine/app_commands/script_command.hpp"

namespace engine::app_commands::excel_macos {

std::span<const ScriptCommand> excel_commands();

}  // namespace engine::app_commands::excel_macos
