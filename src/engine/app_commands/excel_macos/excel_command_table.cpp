/*
 * Builds the table of spreadsheet commands that prepare_call looks up by exact name. Each row
 * gives an arity, a value rule per parameter, the message for too few parameters, and either a
 * fixed AppleScript body or a render function. Fixed bodies read their parameters as argv items in
 * order. Render functions such as format_cells, colored and add_border pick a script fragment from
 * a small key table and return the script together with the argv values it reads. The lookup
 * helper choice falls back to each table's last row, so an unknown key gets a default action
 * rather than an error.
 */
#include "engine/app_commands/excel_macos/excel_command_table.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "core/utf8.hpp"
#include "engine/app_commands/excel_macos/colors.hpp"
#include "engine/app_commands/excel_macos/save_folder.hpp"

namespace engine::app_commands::excel_macos {
namespace {

using enum Arity;
using enum ValueRule;

// One level further in.
std::string indented(std::string_view lines) { return app_commands::indented(lines, "    "); }

// The entry of `table` named `key`, or its last entry.
template <class Entry, std::size_t N>
const Entry& choice(const std::array<Entry, N>& table, std::string_view key) {
    // Linear scan with exact, case-sensitive comparison; callers lower-case the key first, so
    // "Left" reaches the "left" row.
    for (const auto& entry : table)
        if (entry.key == key) return entry;
    // Every table here ends with a catch-all row, so an unmatched key never fails; the table must
    // not be empty, since back() on an empty array is undefined.
    return table.back();
}

// A lower-case key and the script text or number format it selects.
struct Choice {
    std::string_view key;
    std::string_view value;
};

// Shorthand names for number formats. The catch-all row's empty value is never used, since
// format_cells keeps the raw text instead.
constexpr std::array<Choice, 12> kNumberFormats{{
    {"number", "#,##0.00"},
    {"number0", "#,##0"},
    {"number1", "#,##0.0"},
    {"currency", "$#,##0.00"},
    {"currency0", "$#,##0"},
    {"percent", "0.00%"},
    {"percent0", "0%"},
    {"percent1", "0.0%"},
    {"date", "yyyy-mm-dd"},
    {"text", "@"},
    {"general", "General"},
    {"", ""},  // any other text is the number format itself
}};

// values[0] is the range and values[1] the format name; the arity Two check in prepare_call
// guarantees both exist. For "B2:B10" and "Currency", argv becomes {"B2:B10", "$#,##0.00",
// "currency"}; for "0.000" no key matches, so the format is the text itself: {"B2:B10", "0.000",
// "0.000"}.
ScriptCall format_cells(std::span<const std::string> values) {
    auto type = core::utf8::to_lower(values[1]);
    const auto& format = choice(kNumberFormats, type);
    // An empty key marks the catch-all row, which stands for a literal format, so the lower-cased
    // input becomes the format.
    std::string number_format = format.key.empty() ? type : std::string(format.value);
    // The reply echoes the lower-cased name (item 3), not the resolved format string.
    return {R"(set number format of range (item 1 of argv) of active sheet to (item 2 of argv)
return "✓ Formatted " & (item 1 of argv) & " as " & (item 3 of argv))",
            {values[0], std::move(number_format), std::move(type)}};
}

// Shared by fill and font colour: object names the AppleScript element whose colour is set, and
// reply is the confirmation text.
ScriptCall colored(std::string_view object, std::string_view reply, const RgbColor& fallback,
                   std::span<const std::string> values) {
    // Colour text that parse_color_to_applescript_rgb cannot read gives the fallback colour
    // instead of an error, so the command always applies some colour.
    const auto color = parse_color_to_applescript_rgb(values[1]).value_or(fallback);
    // The three components travel as separate argv items and are coerced back to integers in the
    // script; the doubled braces emit a literal AppleScript list.
    return {
        fmt::format(
            R"(set color of {} of range (item 1 of argv) of active sheet to {{(item 2 of argv) as integer, (item 3 of argv) as integer, (item 4 of argv) as integer}}
return "✓ {} for " & (item 1 of argv))",
            object, reply),
        {values[0], std::to_string(color[0]), std::to_string(color[1]), std::to_string(color[2])}};
}

// Writes to the cell interior, with kDefaultFillColor when the colour text is not understood.
ScriptCall fill_color(std::span<const std::string> values) {
    return colored("interior object", "Fill color set", kDefaultFillColor, values);
}

ScriptCall font_color(std::span<const std::string> values) {
    return colored("font object", "Font color set", kDefaultFontColor, values);
}

// Keys map to AppleScript alignment constants written into the script itself; anything other than
// left, right or justify, including "center" and "middle", centres.
constexpr std::array<Choice, 4> kHorizontalAlignments{{
    {"left", "horizontal align left"},
    {"right", "horizontal align right"},
    {"justify", "horizontal align justify"},
    {"", "horizontal align center"},
}};

// Likewise, anything but top or bottom centres vertically.
constexpr std::array<Choice, 3> kVerticalAlignments{{
    {"top", "vertical align top"},
    {"bottom", "vertical align bottom"},
    {"", "vertical align center"},
}};

// The chosen constant is spliced into the script text, while argv carries the range and the
// alignment exactly as given. So an input of "middle" applies centre but replies "Alignment set to
// middle".
ScriptCall aligned(std::string_view property, std::string_view reply, std::string_view constant,
                   std::span<const std::string> values) {
    return {fmt::format(R"(set {} of range (item 1 of argv) of active sheet to {}
return "✓ {} set to " & (item 2 of argv) & " for " & (item 1 of argv))",
                        property, constant, reply),
            {values[0], values[1]}};
}

// values[1] is lower-cased only for the lookup; the argv copy keeps its original case.
ScriptCall align(std::span<const std::string> values) {
    return aligned("horizontal alignment", "Alignment",
                   choice(kHorizontalAlignments, core::utf8::to_lower(values[1])).value, values);
}

ScriptCall vertical_align(std::span<const std::string> values) {
    return aligned("vertical alignment", "Vertical alignment",
                   choice(kVerticalAlignments, core::utf8::to_lower(values[1])).value, values);
}

// Line bodies for the border code below, each acting on the AppleScript variable theBorder, which
// the surrounding lines set first.
constexpr std::string_view kThin = "set weight of theBorder to border weight thin";
constexpr std::string_view kThinSingle =
    "set weight of theBorder to border weight thin\nset line style of theBorder to line style single";
constexpr std::string_view kNoLine = "set line style of theBorder to line style none";

// Repeats body for each of the four outer edges of theRange, which the caller's script must
// already have set. indented ends every line with a newline, which is why "end repeat" follows
// directly.
std::string outer_borders(std::string_view body) {
    return fmt::format(
        "set myBorders to {{border top, border bottom, border left, border right}}\n"
        "repeat with i from 1 to count of myBorders\n"
        "    set theBorder to get border theRange which border (item i of myBorders)\n"
        "{}end repeat\n",
        indented(body));
}

// A range of one row or column has no inside borders: a failure there is passed over.
std::string inside_borders(std::string_view body) {
    // Emits one try block for the inside vertical border and one for the horizontal, each with the
    // body indented inside.
    std::string out;
    for (std::string_view side : {"vertical", "horizontal"})
        fmt::format_to(
            std::back_inserter(out),
            "try\n    set theBorder to get border theRange which border border inside {}\n{}end try\n", side,
            indented(body));
    return out;
}

// A single edge, always thin and single-line.
std::string one_border(std::string_view side) {
    return fmt::format("set theBorder to get border theRange which border border {}\n{}\n", side,
                       kThinSingle);
}

// A border style key, the function producing its script lines, and its reply prefix.
struct BorderStyle {
    std::string_view key;
    // A plain function pointer keeps the table constexpr; the captureless lambdas below convert to
    // it.
    std::string (*lines)();
    std::string_view reply;  // followed by the range
};

// Outline touches only the outer edges. "none" and the catch-all also cover the inside borders,
// with no line style for "none" and thin weight for the catch-all. A key such as "thick" falls
// through to all borders.
constexpr std::array<BorderStyle, 7> kBorderStyles{{
    {"outline", [] { return outer_borders(kThinSingle); }, "Outline border added to "},
    {"top", [] { return one_border("top"); }, "Top border added to "},
    {"bottom", [] { return one_border("bottom"); }, "Bottom border added to "},
    {"left", [] { return one_border("left"); }, "Left border added to "},
    {"right", [] { return one_border("right"); }, "Right border added to "},
    {"none", [] { return outer_borders(kNoLine) + inside_borders(kNoLine); }, "Borders removed from "},
    {"", [] { return outer_borders(kThin) + inside_borders(kThin); },
     "All borders added to "},  // "all" and any other
}};

// Only the range goes into argv; the style is fixed in the script text. For "A1:C3" and "Top", the
// script sets theRange, adds the top edge and returns "✓ Top border added to A1:C3".
ScriptCall add_border(std::span<const std::string> values) {
    const auto& style = choice(kBorderStyles, core::utf8::to_lower(values[1]));
    return {
        fmt::format(
            "set theRange to range (item 1 of argv) of active sheet\n{}return \"✓ {}\" & (item 1 of argv)",
            style.lines(), style.reply),
        {values[0]}};
}

// The cells as text joined by "," in row order.
ScriptCall listed(std::string_view property, std::string_view list, std::string_view cell,
                  std::span<const std::string> values) {
    // Format indices: {0} is the property read, {1} the variable holding it and {2} the loop
    // variable; doubled braces write an empty AppleScript list. Setting the text item delimiters
    // to "," makes the final "as text" join with commas, so a 2x2 range holding 1,2 / 3,4 returns
    // "1,2,3,4". A single cell comes back as a scalar and takes the else branch.
    return {fmt::format(R"(set {1} to {0} of range (item 1 of argv) of active sheet
set AppleScript's text item delimiters to ","
if class of {1} is list then
    set flatList to {{}}
    repeat with rowData in {1}
        if class of rowData is list then
            repeat with {2} in rowData
                set end of flatList to ({2} as text)
            end repeat
        else
            set end of flatList to (rowData as text)
        end if
    end repeat
    return flatList as text
else
    return {1} as text
end if)",
                        property, list, cell),
            {values[0]}};
}

ScriptCall range_values(std::span<const std::string> values) {
    return listed("value", "theValues", "cellVal", values);
}

ScriptCall range_formulas(std::span<const std::string> values) {
    return listed("formula", "theFormulas", "cellFormula", values);
}

// Takes no parameters: the folder comes from save_folder and the name from the active workbook. A
// trailing ".xlsx" is cut (text 1 thru -6 drops its five characters) before being appended again,
// so "Book1" and "Book1.xlsx" both save as "<folder>/Book1.xlsx".
ScriptCall save(std::span<const std::string>) {
    return {R"(set wbName to name of active workbook
if wbName ends with ".xlsx" then
    set wbName to text 1 thru -6 of wbName
end if
set savePath to (item 1 of argv) & "/" & wbName & ".xlsx"
save active workbook in POSIX file savePath
return "✓ Workbook saved as: " & savePath)",
            {save_folder().string()}};
}

// values[0] only supplies a file name: save_as_path drops any directory part and places the file
// in the save folder.
ScriptCall save_as(std::span<const std::string> values) {
    return {R"(set posixFile to POSIX file (item 1 of argv)
save active workbook in posixFile
return "✓ Workbook saved as: " & (item 1 of argv))",
            {save_as_path(values[0])}};
}

// Columns after Z are named AA to AZ only; the naming stands outside the
// per-cell try block, so a range past AZ fails as a whole.
constexpr std::string_view kStructure = R"script(set ws to active sheet
set theRange to range (item 1 of argv) of ws
set startRow to first row index of theRange
set startCol to first column index of theRange
set rCount to count of rows of theRange
set cCount to count of columns of theRange
set colLetters to "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
set output to "STRUCTURE of " & (item 1 of argv) & " (" & rCount & " rows x " & cCount & " cols):" & return
repeat with r from startRow to (startRow + rCount - 1)
    repeat with c from startCol to (startCol + cCount - 1)
        if c ≤ 26 then
            set colLetter to character c of colLetters
        else
            set colLetter to "A" & character (c - 26) of colLetters
        end if
        set cellRef to colLetter & r
        try
            set theCell to range cellRef of ws
            set cellVal to value of theCell
            set cellFormula to formula of theCell
            if cellVal is not missing value then
                set valText to cellVal as text
                if valText is not "" then
                    if cellFormula starts with "=" then
                        set cellLine to cellRef & ": " & valText & " [" & cellFormula & "]"
                    else
                        set cellLine to cellRef & ": " & valText
                    end if
                    set fmtTags to {}
                    try
                        if bold of font object of theCell then
                            set end of fmtTags to "bold"
                        end if
                    end try
                    try
                        set nf to number format of theCell
                        if nf is not "General" and nf is not "@" then
                            set end of fmtTags to "fmt:" & nf
                        end if
                    end try
                    try
                        set ha to horizontal alignment of theCell
                        if ha is horizontal align center then
                            set end of fmtTags to "align:center"
                        else if ha is horizontal align right then
                            set end of fmtTags to "align:right"
                        end if
                    end try
                    -- Font and fill colours are not read: theme colours all read as #010101.
                    if (count of fmtTags) > 0 then
                        set AppleScript's text item delimiters to ", "
                        set cellLine to cellLine & " {" & (fmtTags as text) & "}"
                        set AppleScript's text item delimiters to ""
                    end if
                    set output to output & cellLine & return
                end if
            end if
        end try
    end repeat
end repeat
return output)script";

// Reports the used range as first and last indices; a used range starting at row 3 with 5 rows
// reads "Row 3-7".
constexpr std::string_view kSheetInfo = R"script(set theRange to used range of active sheet
set startRow to first row index of theRange
set startCol to first column index of theRange
set numRows to count of rows of theRange
set numCols to count of columns of theRange
set sheetName to name of active sheet
return "Sheet: " & sheetName & ", Used range: Row " & startRow & "-" & (startRow + numRows - 1) & ", Col " & startCol & "-" & (startCol + numCols - 1) & " (" & numRows & " rows x " & numCols & " cols)")script";

// A leading "~" is replaced by the home folder's POSIX path before opening; other paths are opened
// as given.
constexpr std::string_view kOpenWorkbook = R"(set filePath to (item 1 of argv)
if filePath starts with "~" then
    set filePath to (POSIX path of (path to home folder)) & text 2 thru -1 of filePath
end if
open filePath
return "✓ Opened workbook: " & filePath)";

// A row either has a fixed body, which receives the validated parameters as argv in order, or an
// empty body plus a render function that builds both script and argv. Rows with arity None carry
// no missing message, because fits accepts any count for them.
constexpr std::array<ScriptCommand, 37> kCommands{{
    {"EXCEL_RENAME_SHEET",
     Two,
     {Text, Text},
     "EXCEL_RENAME_SHEET requires old_name and new_name",
     R"(set name of worksheet (item 1 of argv) of active workbook to (item 2 of argv)
return "✓ Renamed sheet '" & (item 1 of argv) & "' to '" & (item 2 of argv) & "'")"},
    {"EXCEL_NEW_SHEET",
     One,
     {Text},
     "EXCEL_NEW_SHEET requires a sheet name",
     R"(set newSheet to make new worksheet at end of active workbook
set name of newSheet to (item 1 of argv)
return "✓ Created new sheet '" & (item 1 of argv) & "'")"},
    {"EXCEL_DELETE_SHEET",
     One,
     {Text},
     "EXCEL_DELETE_SHEET requires a sheet name",
     R"(delete worksheet (item 1 of argv) of active workbook
return "✓ Deleted sheet '" & (item 1 of argv) & "'")"},
    {"EXCEL_SELECT_SHEET",
     One,
     {Text},
     "EXCEL_SELECT_SHEET requires a sheet name",
     R"(activate object worksheet (item 1 of argv) of active workbook
return "✓ Selected sheet '" & (item 1 of argv) & "'")"},
    {"EXCEL_SET_CELL",
     Two,
     {Range, Text},
     "EXCEL_SET_CELL requires cell reference and value",
     R"(set value of range (item 1 of argv) of active sheet to (item 2 of argv)
return "✓ Value set in " & (item 1 of argv) & ": " & (item 2 of argv))"},
    {"EXCEL_SET_FORMULA",
     Two,
     {Range, Text},
     "EXCEL_SET_FORMULA requires cell reference and formula",
     R"(set formula of range (item 1 of argv) of active sheet to (item 2 of argv)
return "✓ Formula set in " & (item 1 of argv) & ": " & (item 2 of argv))"},
    {"EXCEL_FORMAT_CELLS",
     Two,
     {Range, Text},
     "EXCEL_FORMAT_CELLS requires range and format type",
     {},
     format_cells},
    {"EXCEL_BOLD",
     One,
     {Range},
     "EXCEL_BOLD requires a range",
     R"(set bold of font object of range (item 1 of argv) of active sheet to true
return "✓ Bold applied to " & (item 1 of argv))"},
    {"EXCEL_ITALIC",
     One,
     {Range},
     "EXCEL_ITALIC requires a range",
     R"(set italic of font object of range (item 1 of argv) of active sheet to true
return "✓ Italic applied to " & (item 1 of argv))"},
    {"EXCEL_UNDERLINE",
     One,
     {Range},
     "EXCEL_UNDERLINE requires a range",
     R"(set underline of font object of range (item 1 of argv) of active sheet to underline style single
return "✓ Underline applied to " & (item 1 of argv))"},
    {"EXCEL_SET_FONT",
     Two,
     {Range, Text},
     "EXCEL_SET_FONT requires range and font name",
     R"(set name of font object of range (item 1 of argv) of active sheet to (item 2 of argv)
return "✓ Font set to " & (item 2 of argv) & " for " & (item 1 of argv))"},
    {"EXCEL_SET_FONT_SIZE",
     Two,
     {Range, Decimal},
     "EXCEL_SET_FONT_SIZE requires range and size",
     R"(set font size of font object of range (item 1 of argv) of active sheet to ((item 2 of argv) as number)
return "✓ Font size set to " & (item 2 of argv) & " for " & (item 1 of argv))"},
    {"EXCEL_SET_FILL_COLOR",
     Two,
     {Range, Text},
     "EXCEL_SET_FILL_COLOR requires range and color",
     {},
     fill_color},
    {"EXCEL_SET_FONT_COLOR",
     Two,
     {Range, Text},
     "EXCEL_SET_FONT_COLOR requires range and color",
     {},
     font_color},
    {"EXCEL_WRAP_TEXT",
     One,
     {Range},
     "EXCEL_WRAP_TEXT requires a range",
     R"(set wrap text of range (item 1 of argv) of active sheet to true
return "✓ Wrap text enabled for " & (item 1 of argv))"},
    {"EXCEL_ADD_BORDER", Two, {Range, Text}, "EXCEL_ADD_BORDER requires range and style", {}, add_border},
    {"EXCEL_ALIGN", Two, {Range, Text}, "EXCEL_ALIGN requires range and alignment", {}, align},
    {"EXCEL_VERTICAL_ALIGN",
     Two,
     {Range, Text},
     "EXCEL_VERTICAL_ALIGN requires range and alignment",
     {},
     vertical_align},
    {"EXCEL_MERGE_CELLS",
     One,
     {Range},
     "EXCEL_MERGE_CELLS requires a range",
     R"(merge range (item 1 of argv) of active sheet
return "✓ Merged cells " & (item 1 of argv))"},
    {"EXCEL_UNMERGE_CELLS",
     One,
     {Range},
     "EXCEL_UNMERGE_CELLS requires a range",
     R"(unmerge range (item 1 of argv) of active sheet
return "✓ Unmerged cells " & (item 1 of argv))"},
    {"EXCEL_AUTOFIT_COLUMNS",
     One,
     {Range},
     "EXCEL_AUTOFIT_COLUMNS requires a column range",
     R"(set theRange to range (item 1 of argv) of active sheet
autofit (entire column of theRange)
return "✓ Columns autofitted for " & (item 1 of argv))"},
    {"EXCEL_SET_COLUMN_WIDTH",
     Two,
     {Column, Decimal},
     "EXCEL_SET_COLUMN_WIDTH requires column and width",
     R"(set theRange to range ((item 1 of argv) & "1") of active sheet
set column width of (entire column of theRange) to ((item 2 of argv) as number)
return "✓ Column " & (item 1 of argv) & " width set to " & (item 2 of argv))"},
    {"EXCEL_SET_ROW_HEIGHT",
     Two,
     {Count, Decimal},
     "EXCEL_SET_ROW_HEIGHT requires row and height",
     R"(set row height of row ((item 1 of argv) as integer) of active sheet to ((item 2 of argv) as number)
return "✓ Row " & (item 1 of argv) & " height set to " & (item 2 of argv))"},
    {"EXCEL_CLEAR_RANGE",
     One,
     {Range},
     "EXCEL_CLEAR_RANGE requires a range",
     R"(clear contents range (item 1 of argv) of active sheet
return "✓ Cleared range " & (item 1 of argv))"},
    {"EXCEL_COPY_RANGE",
     Two,
     {Range, Range},
     "EXCEL_COPY_RANGE requires source and destination ranges",
     R"(copy range (item 1 of argv) of active sheet
select range (item 2 of argv) of active sheet
paste special active sheet
return "✓ Copied " & (item 1 of argv) & " to " & (item 2 of argv))"},
    {"EXCEL_FREEZE_PANES",
     One,
     {Range},
     "EXCEL_FREEZE_PANES requires a cell reference (e.g. B2 to freeze row 1 and column A)",
     R"(select range (item 1 of argv) of active sheet
set freeze panes of active window to false
set freeze panes of active window to true
return "✓ Panes frozen at " & (item 1 of argv))"},
    {"EXCEL_UNFREEZE_PANES",
     None,
     {},
     {},
     R"(set freeze panes of active window to false
return "✓ Panes unfrozen")"},
    {"EXCEL_GET_CELL_VALUE",
     One,
     {Range},
     "EXCEL_GET_CELL_VALUE requires a cell reference",
     "get value of range (item 1 of argv) of active sheet"},
    {"EXCEL_GET_RANGE_VALUES", One, {Range}, "EXCEL_GET_RANGE_VALUES requires a range", {}, range_values},
    {"EXCEL_GET_FORMULA",
     One,
     {Range},
     "EXCEL_GET_FORMULA requires a cell reference",
     "get formula of range (item 1 of argv) of active sheet"},
    {"EXCEL_GET_RANGE_FORMULAS",
     One,
     {Range},
     "EXCEL_GET_RANGE_FORMULAS requires a range",
     {},
     range_formulas},
    {"EXCEL_GET_SHEET_INFO", None, {}, {}, kSheetInfo},
    {"EXCEL_GET_STRUCTURE", One, {Range}, "EXCEL_GET_STRUCTURE requires a range (e.g., A1:P30)", kStructure},
    {"EXCEL_SAVE", None, {}, {}, {}, save},
    {"EXCEL_SAVE_AS", One, {Text}, "EXCEL_SAVE_AS requires a file path", {}, save_as},
    {"EXCEL_NEW_WORKBOOK",
     None,
     {},
     {},
     R"(make new workbook
return "✓ New workbook created")"},
    {"EXCEL_OPEN_WORKBOOK", One, {Text}, "EXCEL_OPEN_WORKBOOK requires a file path", kOpenWorkbook},
}};

}  // namespace

// Exposes the whole table as a span over static storage, so the span stays valid for the program's
// lifetime.
std::span<const ScriptCommand> excel_commands() { return kCommands; }

}  // namespace engine::app_commands::excel_macos
