/*
 * Parses the presentation command language from one rule table, where each rule gives an entry,
 * how its arguments become parameter keys, the wording of its error and a fallback.
 * parse_powerpoint_command takes the first rule the command starts with, shapes its arguments into
 * parameters and builds the action through the shared Office helpers. The exported name table and
 * the keyword test are derived from the same rules, so an entry added here is known to the parser,
 * the table and the test alike.
 */
#include "engine/action_parsing/powerpoint_commands.hpp"

#include "engine/action_parsing/name_table.hpp"
#include "engine/action_parsing/office_command.hpp"

namespace engine::action_parsing {
namespace {

using enum ArgumentShape;

// Order matters because the first entry the command starts with wins: "POWERPOINT_SAVE_AS:" must
// stay above "POWERPOINT_SAVE", which "POWERPOINT_SAVE_AS:x" also starts with. The count must
// match the 28 of the exported name table.
constexpr std::array<CommandRule, 28> kPowerPointRules = {{
    {"POWERPOINT_NEW_PRESENTATION"},
    {"POWERPOINT_SAVE_AS:", Whole, {"path"}, "a file path"},
    {"POWERPOINT_SAVE"},
    {"POWERPOINT_ADD_SLIDE:", WholeOrFallback, {"layout"}, {}, "content"},
    {"POWERPOINT_GO_TO_SLIDE:", Whole, {"number"}, "a slide number"},
    {"POWERPOINT_DELETE_SLIDE:", Whole, {"number"}, "a slide number"},
    {"POWERPOINT_DUPLICATE_SLIDE"},
    {"POWERPOINT_GET_SLIDE_COUNT"},
    {"POWERPOINT_SET_TITLE:", Whole, {"text"}, "text"},
    {"POWERPOINT_SET_SUBTITLE:", Whole, {"text"}, "text"},
    {"POWERPOINT_SET_BODY:", Whole, {"text"}, "text"},
    {"POWERPOINT_ADD_NOTE:", Whole, {"text"}, "text"},
    {"POWERPOINT_ADD_TABLE:", Split, {"rows", "cols"}, "rows:cols"},
    {"POWERPOINT_SET_TABLE_CELL:", Split, {"row", "col", "text"}, "row:col:text"},
    {"POWERPOINT_SET_TABLE_ROW:", Split, {"row", "values"}, "row:values"},
    {"POWERPOINT_APPLY_THEME:", Whole, {"theme"}, "a theme name"},
    {"POWERPOINT_SET_BACKGROUND_COLOR:", Whole, {"color"}, "a color"},
    {"POWERPOINT_FORMAT_TITLE:", Split, {"bold", "size", "color"}, "bold:size:color"},
    {"POWERPOINT_FORMAT_BODY:", Split, {"bold", "size", "color"}, "bold:size:color"},
    {"POWERPOINT_SET_FONT:", SplitWithOptionalLast, {"font", "target"}, "font:target", "title"},
    {"POWERPOINT_ALIGN_TEXT:", SplitWithOptionalLast, {"align", "target"}, "alignment:target", "title"},
    {"POWERPOINT_ADD_SMARTART:", Split, {"type", "items"}, "type:items"},
    {"POWERPOINT_ADD_CHART:", Split, {"type", "data"}, "type:data"},
    {"POWERPOINT_ADD_SLIDE_NUMBERS"},
    {"POWERPOINT_SET_TRANSITION:", Whole, {"type"}, "a transition type"},
    {"POWERPOINT_SET_ALL_TRANSITIONS:", Whole, {"type"}, "a transition type"},
    {"POWERPOINT_GET_SLIDE_INFO"},
    {"POWERPOINT_GET_PRESENTATION_INFO"},
}};

constexpr std::string_view kPowerPointFamily = "POWERPOINT_";
constexpr OfficeLanguage kPowerPoint{types::ActionType::PowerPointCommand, "Microsoft PowerPoint",
                                     "PowerPoint", kPowerPointRules};

}  // namespace

constexpr std::array<std::string_view, 28> POWERPOINT_COMMAND_NAMES = entries_of(kPowerPointRules);
// The build fails if any entry lacks the family prefix that contains_powerpoint_command is given.
static_assert(all_start_with(POWERPOINT_COMMAND_NAMES, kPowerPointFamily));

bool contains_powerpoint_command(std::string_view text) {
    return contains_any_entry(POWERPOINT_COMMAND_NAMES, kPowerPointFamily, text);
}

// No chain form here: "|||" is part of the arguments.
TableParse parse_powerpoint_command(std::string_view command, std::string reasoning) {
    const auto matched = match_command(kPowerPoint.rules, command);
    // None lets the line dispatch try the next language. A shaped_parameters error, such as
    // "POWERPOINT_SAVE_AS:" with no path, comes back from TRY as this command's answer instead of
    // none.
    if (!matched) return std::nullopt;
    auto parameters = TRY(shaped_parameters(*matched));
    return office_action(kPowerPoint, *matched, std::move(parameters), std::move(reasoning));
}

}  // namespace engine::action_parsing
