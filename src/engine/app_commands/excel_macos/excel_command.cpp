/*
 * Runs one spreadsheet command. prepare_call looks it up in the command table and builds its
 * script and arguments, the save folder is ensured for save commands, and then the script runs. A
 * second script then fetches a workbook summary, which is appended to the reply, and cell entry
 * reuses the same appending. If the summary fails, the reply is returned unchanged.
 */
#include "engine/app_commands/excel_macos/excel_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/utf8.hpp"
#include "engine/app_commands/excel_macos/excel_command_table.hpp"
#include "engine/app_commands/excel_macos/module_log.hpp"
#include "engine/app_commands/excel_macos/save_folder.hpp"

namespace engine::app_commands::excel_macos {
namespace {

constexpr std::string_view kApplication = "Microsoft Excel";

// These are exact, uppercase names; is_data_retrieval_command matches only these six.
constexpr std::array<std::string_view, 6> kReadCommands{
    "EXCEL_GET_CELL_VALUE",     "EXCEL_GET_RANGE_VALUES", "EXCEL_GET_FORMULA",
    "EXCEL_GET_RANGE_FORMULAS", "EXCEL_GET_SHEET_INFO",   "EXCEL_GET_STRUCTURE",
};

constexpr std::array<std::string_view, 2> kSavingCommands{"EXCEL_SAVE", "EXCEL_SAVE_AS"};

// Any error inside, such as no active workbook, returns "", which get_workbook_summary treats as
// no summary.
constexpr std::string_view kSummaryBody = R"(try
    set sheetNames to {}
    repeat with s in sheets of active workbook
        set end of sheetNames to (name of s as string)
    end repeat
    set AppleScript's text item delimiters to ", "
    set sheetsStr to sheetNames as text
    set AppleScript's text item delimiters to ""
    set activeName to (name of active sheet) as string
    set wbName to (name of active workbook) as string
    set wbCount to (count of workbooks) as string
    return "Workbook '" & wbName & "' has sheets: [" & sheetsStr & "] | Active: " & activeName & " | Open workbooks: " & wbCount
on error
    return ""
end try)";

bool listed(std::span<const std::string_view> names, std::string_view command) {
    return std::find(names.begin(), names.end(), command) != names.end();
}

}  // namespace

core::Result<std::string> execute_excel_command(platform::script::ScriptRunner& scripts,
                                                std::string_view command,
                                                std::span<const std::string> parameters) {
    // An unknown command or a bad parameter fails here, with the command name in the message,
    // before any script runs.
    auto call =
        TRY(prepare_call(excel_commands(), kApplication, "Unknown Excel command: {}", command, parameters));
    // The folder is ensured only for the two save commands, and before their script runs.
    if (listed(kSavingCommands, command)) TRY_VOID(ensure_save_folder());
    logger()->info("Executing Excel AppleScript command: {}", command);
    auto output = scripts.run(call.script, call.arguments);
    if (!output) {
        logger()->error("Excel command {} failed: {}", command, output.error());
        return core::fail(fmt::format("Excel command failed: {}", output.error()));
    }
    // Replies carry cell contents: their length only.
    logger()->info("Excel command {} executed successfully ({} bytes of output)", command, output->size());
    return with_workbook_summary(scripts, std::move(*output));
}

// A failed run or a blank answer both give none, so callers simply leave the summary line out.
std::optional<std::string> get_workbook_summary(platform::script::ScriptRunner& scripts) {
    auto summary = scripts.run(framed_script(kApplication, kSummaryBody), {});
    if (!summary || core::utf8::trim(*summary).empty()) return std::nullopt;
    return std::move(*summary);
}

bool is_data_retrieval_command(std::string_view command) { return listed(kReadCommands, command); }

// The summary goes after a line feed, following the command's own output.
std::string with_workbook_summary(platform::script::ScriptRunner& scripts, std::string output) {
    if (auto summary = get_workbook_summary(scripts)) return fmt::format("{}\n{}", output, *summary);
    return output;
}

}  // namespace engine::app_commands::excel_macos
