/*
 * Turns spreadsheet command input into the positional value list that the command table expects.
 * The input is either a map of named action parameters or the raw text of one part of a batch or
 * chain. build_param_vec follows the key order from excel_parameter_keys. parse_sub_command_params
 * looks up in kPartShapes how the command's text divides: at the first or last colon, by the
 * reference grammar, or not at all.
 */
#include "engine/app_commands/excel_macos/excel_parameters.hpp"

#include <fmt/format.h>

#include <array>

#include "core/utf8.hpp"
#include "engine/action_parsing/cell_reference.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/excel_commands.hpp"

namespace engine::app_commands::excel_macos {
namespace {

using core::utf8::trim;

// How the parameter text of one part is cut into values; commands not listed in kPartShapes keep
// their text whole.
enum class PartRule : std::uint8_t {
    AsGiven,        // the text unchanged, even when empty
    CellAndValue,   // first colon, both trimmed
    RangeAndValue,  // last colon; the range trimmed, the value as written
    TwoValues,      // first colon, both trimmed
    CopyRange,      // the reference grammar decides where the source ends
    RenameSheet,    // first colon, both trimmed
    NonEmpty,       // the trimmed text, not empty
};

struct PartShape {
    std::string_view command;
    PartRule rule;
};

// Command names in upper case. The empty final row is only a marker, since rule_of returns AsGiven
// for any name it does not find.
constexpr std::array<PartShape, 19> kPartShapes{{
    {"EXCEL_SET_CELL", PartRule::CellAndValue},
    {"EXCEL_SET_FORMULA", PartRule::CellAndValue},
    {"EXCEL_ALIGN", PartRule::RangeAndValue},
    {"EXCEL_VERTICAL_ALIGN", PartRule::RangeAndValue},
    {"EXCEL_SET_FONT", PartRule::RangeAndValue},
    {"EXCEL_SET_FONT_SIZE", PartRule::RangeAndValue},
    {"EXCEL_ADD_BORDER", PartRule::RangeAndValue},
    {"EXCEL_FORMAT_CELLS", PartRule::RangeAndValue},
    {"EXCEL_SET_FILL_COLOR", PartRule::RangeAndValue},
    {"EXCEL_SET_FONT_COLOR", PartRule::RangeAndValue},
    {"EXCEL_SET_ROW_HEIGHT", PartRule::TwoValues},
    {"EXCEL_SET_COLUMN_WIDTH", PartRule::TwoValues},
    {"EXCEL_COPY_RANGE", PartRule::CopyRange},
    {"EXCEL_RENAME_SHEET", PartRule::RenameSheet},
    {"EXCEL_NEW_SHEET", PartRule::NonEmpty},
    {"EXCEL_DELETE_SHEET", PartRule::NonEmpty},
    {"EXCEL_SELECT_SHEET", PartRule::NonEmpty},
    {"EXCEL_OPEN_WORKBOOK", PartRule::NonEmpty},
    {"", PartRule::AsGiven},
}};

// Upper-cases the command first, so "excel_set_cell" gets the CellAndValue rule.
PartRule rule_of(std::string_view command) {
    const auto upper = core::utf8::to_upper(command);
    for (const auto& shape : kPartShapes)
        if (shape.command == upper) return shape.rule;
    return PartRule::AsGiven;
}

std::vector<std::string> pair(std::string_view first, std::string_view second) {
    return {std::string(first), std::string(second)};
}

}  // namespace

// Values come out in the command's key order, not the map's sorted order; extra map entries are
// ignored.
core::Result<std::vector<std::string>> build_param_vec(std::string_view command,
                                                       const ParameterMap& parameters) {
    const auto keys = action_parsing::excel_parameter_keys(command);
    if (!keys) return core::fail(fmt::format("Unknown Excel command: {}", command));
    std::vector<std::string> values;
    for (auto key : *keys) {
        const auto found = parameters.find(std::string(key));
        if (found == parameters.end()) return core::fail(fmt::format("Missing {}", key));
        values.push_back(found->second);
    }
    return values;
}

core::Result<std::vector<std::string>> parse_sub_command_params(std::string_view command,
                                                                std::string_view text) {
    // Computed once up front for the rules that cut at the first colon; the other rules ignore it.
    const auto first = action_parsing::split_first(text, ":");
    switch (rule_of(command)) {
        case PartRule::AsGiven:
            return std::vector<std::string>{std::string(text)};
        // Cutting at the first colon lets the value contain colons: "A1:10:30" gives {"A1",
        // "10:30"}.
        case PartRule::CellAndValue:
            if (!first) return core::fail(fmt::format("{} requires cell:value, got: {}", command, text));
            return pair(trim(first->before), trim(first->after));
        // Cutting at the last colon keeps the colon inside a range: "B2:B10:currency" gives
        // {"B2:B10", "currency"}. The value is not trimmed, so "A1: Arial" yields " Arial".
        case PartRule::RangeAndValue: {
            const auto last = action_parsing::split_last(text, ":");
            if (!last)
                return core::fail(fmt::format("{} sub-part requires range:value, got: {}", command, text));
            return pair(trim(last->before), last->after);
        }
        case PartRule::TwoValues:
            if (!first) return core::fail(fmt::format("{} requires two parameters, got: {}", command, text));
            return pair(trim(first->before), trim(first->after));
        // split_copy_range decides where the source reference ends, since both parts may contain
        // colons.
        case PartRule::CopyRange: {
            auto copy = action_parsing::split_copy_range(text);
            if (!copy) return core::fail(fmt::format("{} requires two parameters, got: {}", command, text));
            return pair(copy->source, copy->destination);
        }
        case PartRule::RenameSheet:
            if (!first)
                return core::fail(
                    fmt::format("EXCEL_RENAME_SHEET requires old_name:new_name, got: {}", text));
            return pair(trim(first->before), trim(first->after));
        case PartRule::NonEmpty:
            if (trim(text).empty()) return core::fail(fmt::format("{} requires a parameter", command));
            return std::vector<std::string>{std::string(trim(text))};
    }
    // Reached only for a PartRule outside the listed values.
    return core::fail(fmt::format("Unknown Excel command: {}", command));
}

}  // namespace engine::app_commands::excel_macos
