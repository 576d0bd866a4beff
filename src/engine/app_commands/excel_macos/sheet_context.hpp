#pragma once
// A one-line overview of the spreadsheet in front, which the observation adds
// so that the model sees the workbook without asking for it.

#include <string>

#include "core/result.hpp"
#include "platform/script/script.hpp"

namespace engine::app_commands::excel_macos {

// "Workbook: {} | Active sheet: {} | All sheets: {} | Used range (active sheet):
// {} rows x {} cols", or "Excel context unavailable" when the application
// cannot answer. Error: "Excel context fetch failed: {}" with the script
// layer's error.
core::Result<std::string> get_excel_sheet_context(platform::script::ScriptRunner& scripts);

}  // namespace engine::app_commands::excel_macos
