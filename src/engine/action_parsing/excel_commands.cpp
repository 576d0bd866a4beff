/*
 * Parses the spreadsheet language. EXCEL_TYPE reads cell data, either a JSON object or a list of
 * cell:value pairs, into one ExcelType action. Every other name goes through the ordered table
 * kExcelRules and the shared office-command helpers: match_command finds the rule, and arguments
 * holding "|||", or an EXCEL_BATCH, become a chain that carries the raw text. EXCEL_COPY_RANGE
 * splits through split_copy_range, and the remaining commands split by their rule's shape. The
 * same table backs excel_parameter_keys and contains_excel_command.
 */
#include "engine/action_parsing/excel_commands.hpp"

#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/cell_reference.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/module_log.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
#include "engine/action_parsing/name_table.hpp"
#include "engine/action_parsing/office_command.hpp"

namespace engine::action_parsing {
namespace {

using core::utf8::trim;
using enum ArgumentShape;

// The first entry that a command starts with wins, so "EXCEL_SAVE_AS:" must precede "EXCEL_SAVE",
// or "EXCEL_SAVE_AS:x" would match EXCEL_SAVE. Split keeps later colons in the value
// ("A1:=SUM(A2:A5)" gives cell "A1"), while SplitAtLast keeps them in the range ("A1:D1:bold"
// gives range "A1:D1").
constexpr std::array<CommandRule, 38> kExcelRules = {{
    {"EXCEL_RENAME_SHEET:", Split, {"old_name", "new_name"}, "old_name:new_name"},
    {"EXCEL_NEW_SHEET:", Whole, {"sheet_name"}, "a sheet name"},
    {"EXCEL_DELETE_SHEET:", Whole, {"sheet_name"}, "a sheet name"},
    {"EXCEL_SELECT_SHEET:", Whole, {"sheet_name"}, "a sheet name"},
    {"EXCEL_SET_CELL:", Split, {"cell", "value"}, "cell:value"},
    {"EXCEL_SET_FORMULA:", Split, {"cell", "value"}, "cell:value"},
    {"EXCEL_FORMAT_CELLS:", SplitAtLast, {"range", "format"}, "range:format_type"},
    {"EXCEL_AUTOFIT_COLUMNS:", Whole, {"range"}, "a range"},
    {"EXCEL_SET_COLUMN_WIDTH:", Split, {"column", "width"}, "column:width"},
    {"EXCEL_BOLD:", Whole, {"range"}, "a range"},
    {"EXCEL_ITALIC:", Whole, {"range"}, "a range"},
    {"EXCEL_UNDERLINE:", Whole, {"range"}, "a range"},
    {"EXCEL_SET_FONT:", SplitAtLast, {"range", "font"}, "range:font_name"},
    {"EXCEL_SET_FONT_SIZE:", SplitAtLast, {"range", "size"}, "range:size"},
    {"EXCEL_SET_FILL_COLOR:", SplitAtLast, {"range", "color"}, "range:color"},
    {"EXCEL_SET_FONT_COLOR:", SplitAtLast, {"range", "color"}, "range:color"},
    {"EXCEL_WRAP_TEXT:", Whole, {"range"}, "a range"},
    {"EXCEL_ADD_BORDER:", SplitAtLast, {"range", "style"}, "range:style"},
    {"EXCEL_ALIGN:", SplitAtLast, {"range", "align"}, "range:alignment"},
    {"EXCEL_VERTICAL_ALIGN:", SplitAtLast, {"range", "align"}, "range:alignment"},
    {"EXCEL_MERGE_CELLS:", Whole, {"range"}, "a range"},
    {"EXCEL_UNMERGE_CELLS:", Whole, {"range"}, "a range"},
    {"EXCEL_SET_ROW_HEIGHT:", Split, {"row", "height"}, "row:height"},
    {"EXCEL_CLEAR_RANGE:", Whole, {"range"}, "a range"},
    {"EXCEL_COPY_RANGE:", Own, {"source", "destination"}, "source:destination"},
    {"EXCEL_GET_CELL_VALUE:", Whole, {"range"}, "a range"},
    {"EXCEL_GET_RANGE_VALUES:", Whole, {"range"}, "a range"},
    {"EXCEL_GET_FORMULA:", Whole, {"range"}, "a range"},
    {"EXCEL_GET_RANGE_FORMULAS:", Whole, {"range"}, "a range"},
    {"EXCEL_GET_SHEET_INFO"},
    {"EXCEL_GET_STRUCTURE:", Whole, {"range"}, "a range"},
    {"EXCEL_FREEZE_PANES:", Whole, {"range"}, "a range"},
    {"EXCEL_UNFREEZE_PANES"},
    {"EXCEL_SAVE_AS:", Whole, {"path"}, "a file path"},
    {"EXCEL_SAVE"},
    {"EXCEL_NEW_WORKBOOK"},
    {"EXCEL_OPEN_WORKBOOK:", Whole, {"path"}, "a file path"},
    {"EXCEL_BATCH:", Own},  // always a batch
}};

// The static_assert below checks that every name starts with this prefix, which lets
// contains_excel_command examine only the places where it occurs.
constexpr std::string_view kExcelFamily = "EXCEL_";
// The product name feeds default reasonings such as "Executing Excel command: EXCEL_BOLD".
constexpr OfficeLanguage kExcel{types::ActionType::ExcelCommand, "Microsoft Excel", "Excel", kExcelRules};

// A source and a destination, each a cell or a range.
core::Result<Parameters> copy_range_parameters(const MatchedCommand& command) {
    // An Own rule stores nothing in shaped_parameters, so copying builds its own map. A failed
    // split reports "EXCEL_COPY_RANGE requires source:destination".
    auto copy = split_copy_range(command.arguments);
    if (!copy) return core::fail(requirement_error(command));
    return Parameters{{"command", std::string(command.name)},
                      {"source", std::move(copy->source)},
                      {"destination", std::move(copy->destination)}};
}

// text becomes the "cell_data" parameter; cells is only counted for the default reasoning.
struct CellData {
    std::string text;
    std::size_t cells;
};

// A model may write a bare value such as 10kg; quoting it makes the object read.
std::string quote_bare_values(std::string_view data) {
    // Matches a colon, optional white space, and digits followed by a letter, so `"A1": 10kg`
    // becomes `"A1": "10kg"`. The expression is static, so it is compiled once.
    static const re2::RE2 bare_value(R"((:\s*)(\d+[A-Za-z]\w*))");
    std::string repaired(data);
    re2::RE2::GlobalReplace(&repaired, bare_value, R"(\1"\2")");
    return repaired;
}

// Parses as written first; only on failure are bare values quoted and the text parsed again. If
// the repair also fails, the first error is reported. After a successful repair, the repaired text
// is what gets stored. For example, {"A1": 10kg, "B1": "x"} yields 2 cells.
core::Result<CellData> json_cell_data(std::string_view data) {
    std::string text(data);
    // The decoder's own complaint quotes the data it stopped in.
    constexpr std::string_view kMalformed = "not a JSON value";
    auto value = core::json_parse::parse(text, kMalformed);
    if (!value) {
        text = quote_bare_values(data);
        auto repaired = core::json_parse::parse(text, kMalformed);
        if (!repaired) return core::fail(fmt::format("Failed to parse JSON cell data: {}", value.error()));
        logger()->warn("JSON required sanitization (bare values fixed): {}", value.error());
        value = std::move(repaired);
    }
    // Arrays, scalars and {} fail; the count is of top-level members.
    if (!value->is_object() || value->empty()) return core::fail("JSON cell data must be a non-empty object");
    return CellData{std::move(text), value->size()};
}

// Uses ":::" when it occurs anywhere, otherwise "|||". Blank pieces are skipped, and the values
// are re-joined with "|||": "A1: Revenue ::: B1:=SUM(B2:B9)" gives "A1:Revenue|||B1:=SUM(B2:B9)"
// and 2 cells.
core::Result<CellData> listed_cell_data(std::string_view data) {
    const std::string_view separator = data.find(":::") != std::string_view::npos ? ":::" : kListJoiner;
    std::vector<std::string> pairs;
    for (auto part : split_all(data, separator)) {
        part = trim(part);
        if (part.empty()) continue;
        const auto cell_and_value = split_first(part, ":");
        if (!cell_and_value) return core::fail(fmt::format("Invalid cell:value pair format: '{}'", text_as_length(part)));
        pairs.push_back(fmt::format("{}:{}", trim(cell_and_value->before), trim(cell_and_value->after)));
    }
    // Reached when the data is empty or holds only separators and blanks.
    if (pairs.empty()) return core::fail("No valid cell:value pairs found for EXCEL_TYPE");
    return CellData{fmt::format("{}", fmt::join(pairs, kListJoiner)), pairs.size()};
}

}  // namespace

constexpr std::array<std::string_view, 38> EXCEL_COMMAND_NAMES = entries_of(kExcelRules);
static_assert(all_start_with(EXCEL_COMMAND_NAMES, kExcelFamily));

// Compares names without their colon, so "EXCEL_BOLD" finds ["range"] and an argument-less name
// finds an empty list. EXCEL_BATCH is skipped, so it yields none, like an unknown name. Empty key
// slots are left out.
std::optional<std::vector<std::string_view>> excel_parameter_keys(std::string_view command) {
    for (const auto& rule : kExcelRules) {
        if (command_name(rule.entry) != command || rule.entry == "EXCEL_BATCH:") continue;
        std::vector<std::string_view> keys;
        for (auto key : rule.keys)
            if (!key.empty()) keys.push_back(key);
        return keys;
    }
    return std::nullopt;
}

bool contains_excel_command(std::string_view text) {
    return contains_any_entry(EXCEL_COMMAND_NAMES, kExcelFamily, text);
}

// A leading "{" alone decides JSON. The application name is fixed, so no resolver or stored state
// is needed.
ParsedAction parse_excel_type_command(std::string_view command, std::string reasoning) {
    const auto data = trim(strip_leading(command, "EXCEL_TYPE:"));
    auto cell_data = TRY(data.starts_with('{') ? json_cell_data(data) : listed_cell_data(data));
    types::AgentAction action;
    action.action_type = types::ActionType::ExcelType;
    action.app_name = "Microsoft Excel";
    action.reasoning = reasoning_or(std::move(reasoning), [&] {
        return fmt::format("Entering data into {} Excel cells", cell_data.cells);
    });
    action.parameters = Parameters{{"cell_data", std::move(cell_data.text)}};
    return action;
}

// Returns none unless the text starts with a table entry (case-sensitive).
// "EXCEL_BOLD:A1:D1|||A5:D5" becomes a chain whose raw_input is rebuilt from the name and trimmed
// arguments; errors from the parameter split are returned as the result.
TableParse parse_excel_applescript_command(std::string_view command, std::string reasoning) {
    const auto matched = match_command(kExcel.rules, command);
    if (!matched) return std::nullopt;
    if (matched->arguments.find(kListJoiner) != std::string_view::npos || matched->name == "EXCEL_BATCH")
        return chain_action(kExcel, *matched, std::move(reasoning));
    auto parameters =
        TRY(matched->rule->shape == Own ? copy_range_parameters(*matched) : shaped_parameters(*matched));
    return office_action(kExcel, *matched, std::move(parameters), std::move(reasoning));
}

}  // namespace engine::action_parsing
