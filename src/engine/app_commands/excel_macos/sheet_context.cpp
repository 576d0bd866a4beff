/*
 * Runs one fixed AppleScript against the spreadsheet application to build a one-line summary of
 * the active workbook and sheet.
 */
#include "engine/app_commands/excel_macos/sheet_context.hpp"

#include <fmt/format.h>

namespace engine::app_commands::excel_macos {
namespace {

// The outer try turns any failure inside the tell block into the plain "unavailable" reply, so the
// function still succeeds. The inner tries give defaults: "(no workbook)", an empty sheet list,
// and 0 rows x 0 cols. The text item delimiters are saved and restored around joining the sheet
// names with ", ".
constexpr std::string_view kSheetContextScript = R"script(
try
    tell application "Microsoft Excel"
        try
            set workbookName to name of active workbook
        on error
            set workbookName to "(no workbook)"
        end try
        set sheetName to name of active sheet
        try
            set savedDelimiters to AppleScript's text item delimiters
            set AppleScript's text item delimiters to ", "
            set sheetNames to (name of every worksheet of active workbook) as string
            set AppleScript's text item delimiters to savedDelimiters
        on error
            set sheetNames to ""
        end try
        try
            set usedRange to used range of active sheet
            set rowCount to count of rows of usedRange
            set columnCount to count of columns of usedRange
        on error
            set rowCount to 0
            set columnCount to 0
        end try
    end tell
    return "Workbook: " & workbookName & " | Active sheet: " & sheetName & " | All sheets: " & sheetNames & " | Used range (active sheet): " & rowCount & " rows x " & columnCount & " cols"
on error
    return "Excel context unavailable"
end try
)script";

}  // namespace

// Runs the script with no arguments; it fails only when the runner itself returns an error.
core::Result<std::string> get_excel_sheet_context(platform::script::ScriptRunner& scripts) {
    auto output = scripts.run(kSheetContextScript, {});
    if (!output) return core::fail(fmt::format("Excel context fetch failed: {}", output.error()));
    return *output;
}

}  // namespace engine::app_commands::excel_macos
