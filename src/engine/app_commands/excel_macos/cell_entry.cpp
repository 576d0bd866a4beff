/*
 * Parses the cell data of a cell-entry command and fills every cell through one script run.
 * read_cell_data picks the JSON or the listed form, and cell_entry_arguments checks each cell
 * reference and sorts each value into a kind. enter_cell_data parses the data, rejects an empty
 * result, checks every reference before anything runs, then runs the script and appends the
 * workbook summary. plain_number rewrites numbers into the form the script converts.
 */
#include "engine/app_commands/excel_macos/cell_entry.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <charconv>
#include <cmath>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/cell_reference.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/app_commands/excel_macos/excel_command.hpp"
#include "engine/app_commands/excel_macos/module_log.hpp"
#include "engine/app_commands/script_command.hpp"

namespace engine::app_commands::excel_macos {
namespace {

using core::utf8::trim;

// The loop steps through argv three items at a time, so the arguments must be kind, cell, value
// triples. Any kind other than "formula" or "number", including "empty" with its "" value, is
// written as a plain value, which is how an empty cell gets cleared.
constexpr std::string_view kEntryBody = R"(activate
repeat with i from 1 to (count of argv) by 3
    set cellKind to item i of argv
    set cellRef to item (i + 1) of argv
    set cellValue to item (i + 2) of argv
    if cellKind is "formula" then
        set formula of range cellRef to cellValue
    else if cellKind is "number" then
        set value of range cellRef to (cellValue as number)
    else
        set value of range cellRef to cellValue
    end if
end repeat)";

// Whole numbers below this bound are printed without a decimal point; larger ones take the fixed
// to_chars form.
constexpr double kLargestPlainWhole = 1e15;

// Null becomes "", which cell_entry_arguments later turns into an "empty" cell. Strings lose their
// JSON quotes, and numbers, arrays and objects are dumped as JSON text, so 4.5 becomes "4.5" and
// is then treated as a number.
std::string json_member_text(const nlohmann::json& value) {
    if (value.is_null()) return "";
    if (value.is_boolean()) return value.get<bool>() ? "TRUE" : "FALSE";
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

core::Result<std::vector<CellValue>> json_cells(std::string_view text) {
    const auto value = core::json_parse::parse(text);
    if (!value) return core::fail(fmt::format("Failed to parse JSON cell data: {}", value.error()));
    if (!value->is_object())
        return core::fail(R"(JSON cell data must be an object like {"A1": "value", ...})");
    std::vector<CellValue> cells;
    for (const auto& [name, member] : value->items()) cells.push_back({name, json_member_text(member)});
    return cells;
}

// ":::" wins whenever it appears anywhere in the text. Each piece splits at its first colon, so
// "A1:Note: see B2" gives cell A1 the value "Note: see B2". Only the cell name is trimmed here;
// the value is trimmed later.
std::vector<CellValue> listed_cells(std::string_view text) {
    const std::string_view separator =
        text.find(":::") != std::string_view::npos ? ":::" : action_parsing::kListJoiner;
    std::vector<CellValue> cells;
    for (auto piece : action_parsing::split_all(text, separator)) {
        const auto pair = action_parsing::split_first(trim(piece), ":");
        if (!pair) continue;
        cells.push_back({std::string(trim(pair->before)), std::string(pair->after)});
    }
    return cells;
}

}  // namespace

// Only trimmed text that starts with "{" is read as JSON. The listed form gets the untrimmed text
// because it trims each piece itself.
core::Result<std::vector<CellValue>> read_cell_data(std::string_view cell_data) {
    const auto trimmed = trim(cell_data);
    if (trimmed.starts_with('{')) return json_cells(trimmed);
    return listed_cells(cell_data);
}

// The regex rejects hex, inf, nan, commas and spaces before any conversion. The "+" is stripped
// because from_chars refuses it. For example, "007" becomes "7", "3.0" becomes "3", "-1e3" becomes
// "-1000" and "2.50" becomes "2.5". "-0" becomes "0", and an out-of-range value such as "1e400"
// gives none.
std::optional<std::string> plain_number(std::string_view text) {
    static const re2::RE2 decimal(R"([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)");
    if (!re2::RE2::FullMatch(text, decimal)) return std::nullopt;
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
    if (value == 0) return "0";
    if (value == std::trunc(value) && std::fabs(value) < kLargestPlainWhole)
        return fmt::format("{:.0f}", value);
    char buffer[400];
    const auto written = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed);
    return std::string(buffer, written.ptr);
}

// One bad reference fails the whole call, so no cell is entered at all. Values are tested in
// order: the empty markers, then a leading "=" (formula), then plain_number, then text. So "12500"
// is a number, "=B2-C2" is a formula and "1,000" is text.
core::Result<std::vector<std::string>> cell_entry_arguments(const std::vector<CellValue>& cells) {
    std::vector<std::string> arguments;
    for (const auto& [cell, raw_value] : cells) {
        if (!action_parsing::is_range_reference(cell))
            return core::fail(fmt::format("Invalid cell reference in cell data: '{}'", cell));
        const auto value = trim(raw_value);
        if (value.empty() || value == R"("")" || value == "''") {
            arguments.insert(arguments.end(), {"empty", cell, ""});
        } else if (value.starts_with('=')) {
            arguments.insert(arguments.end(), {"formula", cell, std::string(value)});
        } else if (auto number = plain_number(value)) {
            arguments.insert(arguments.end(), {"number", cell, std::move(*number)});
        } else {
            arguments.insert(arguments.end(), {"text", cell, std::string(value)});
        }
    }
    return arguments;
}

core::Result<std::string> enter_cell_data(platform::script::ScriptRunner& scripts,
                                          std::string_view cell_data) {
    // Cell contents are the user's data: their size only.
    logger()->info("Entering data into Excel cells: {} bytes of cell data", cell_data.size());
    // Parse and reference errors return here, before any script runs. Empty cell data comes from
    // "{}" or from a list with no colon pairs.
    const auto cells = TRY(read_cell_data(cell_data));
    if (cells.empty()) return core::fail("No cell data to enter");
    logger()->info("Parsed {} cells for Excel entry", cells.size());
    const auto arguments = TRY(cell_entry_arguments(cells));
    logger()->info("Executing AppleScript for Excel data entry");
    // Cell values travel as script arguments and are never spliced into the script source.
    if (auto ran = scripts.run(framed_script("Microsoft Excel", kEntryBody), arguments); !ran) {
        logger()->error("Failed to execute AppleScript for Excel: {}", ran.error());
        return core::fail(fmt::format("Failed to enter Excel data: {}", ran.error()));
    }
    logger()->info("Successfully entered data into {} Excel cells", cells.size());
    return with_workbook_summary(scripts, fmt::format("Entered data into {} cells", cells.size()));
}

}  // namespace engine::app_commands::excel_macos
