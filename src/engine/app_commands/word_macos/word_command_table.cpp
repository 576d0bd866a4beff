/*
 * Builds the Word command table that prepare_call reads. Each row gives a command's arity, the
 * rule for each value and the error when the parameters do not fit, and either a constant script
 * body or a render function that returns a ScriptCall. User values never enter script text:
 * scripts read them as argv items, and render functions only choose among fixed constants or
 * splice fixed fragments into fixed templates. word_commands hands the rows out as a span.
 */
#include "engine/app_commands/word_macos/word_command_table.hpp"

#include <fmt/format.h>

#include <array>

#include "core/utf8.hpp"

namespace engine::app_commands::word_macos {
namespace {

using enum Arity;
using enum ValueRule;

// The cursor (or the selection), then two lines per paragraph: its first 50
// characters and its formatting. A dialog that blocks the cursor query leaves
// "Cursor: unavailable".
constexpr std::string_view kDocumentInfo = R"script(set cursorInfo to "Cursor: unavailable"
set doc to active document
set paraCount to count of paragraphs of doc
try
    set selStart to selection start of selection
    set selEnd to selection end of selection
    if selStart is equal to selEnd then
        set paraIndex to paraCount
        set runningTotal to 0
        repeat with i from 1 to paraCount
            set runningTotal to runningTotal + (count of characters of (content of text object of paragraph i of doc))
            if runningTotal > selStart then
                set paraIndex to i
                exit repeat
            end if
        end repeat
        set cursorInfo to "Cursor: position " & selStart & " (in paragraph " & paraIndex & ")" & linefeed & "Selection: none"
    else
        set cursorInfo to "Cursor: position " & selStart & linefeed & "Selection: chars " & selStart & "-" & selEnd & " (" & (selEnd - selStart) & " chars selected)"
    end if
end try
set output to cursorInfo & linefeed & linefeed & "Document Structure (" & paraCount & " paragraphs):" & linefeed & linefeed
repeat with i from 1 to paraCount
    set theRange to text object of paragraph i of doc
    set paraText to content of theRange
    if (count of characters of paraText) > 50 then
        set preview to (characters 1 thru 50 of paraText as string) & "..."
    else
        set preview to paraText
    end if
    set savedDelimiters to AppleScript's text item delimiters
    repeat with breakChar in {return, linefeed}
        set AppleScript's text item delimiters to breakChar
        set pieces to text items of preview
        set AppleScript's text item delimiters to " "
        set preview to pieces as string
    end repeat
    set AppleScript's text item delimiters to savedDelimiters
    set theFont to font object of theRange
    set tags to ""
    if bold of theFont then set tags to tags & "Bold "
    if italic of theFont then set tags to tags & "Italic "
    if tags is "" then set tags to "Normal"
    set alignText to "left"
    set paraAlign to alignment of paragraph format of paragraph i of doc
    if paraAlign is align paragraph center then set alignText to "center"
    if paraAlign is align paragraph right then set alignText to "right"
    if paraAlign is align paragraph justify then set alignText to "justify"
    set underlineMark to ""
    if underline of theFont is not underline none then set underlineMark to ", Underline"
    set output to output & "P" & i & ": \"" & preview & "\"" & linefeed & "    [" & tags & "| " & alignText & " | " & (name of theFont) & " " & (font size of theFont) & "pt" & underlineMark & "]" & linefeed
end repeat
return output)script";

// Plain Calibri 11, left aligned: what a new paragraph starts from.
constexpr std::string_view kResetFormatting = R"(set bold of font object of selection to false
set italic of font object of selection to false
set underline of font object of selection to underline none
set name of font object of selection to "Calibri"
set font size of font object of selection to 11
set alignment of paragraph format of selection to align paragraph left)";

// The row has arity None, so parameters may be empty here. A missing or whitespace-only first
// parameter becomes an empty argv item, and the script then appends only a paragraph return. A
// non-blank text is passed untrimmed.
ScriptCall insert_paragraph(std::span<const std::string> parameters) {
    std::string text;
    if (!parameters.empty() && !core::utf8::trim(parameters[0]).empty()) text = parameters[0];
    // The selection is collapsed to the document end before the reset lines run, so the reset is
    // aimed at the insertion point instead of whatever text was selected. The new paragraph is
    // then appended there.
    return {fmt::format(R"(-- Move to end and reset formatting so new paragraph is clean
set docEnd to end of content of text object of active document
set selection start of selection to docEnd
set selection end of selection to docEnd
{}
insert text ((item 1 of argv) & return) at end of text object of active document
return "Inserted paragraph successfully")",
                        kResetFormatting),
            {std::move(text)}};
}

// Takes no parameters and passes no argv: the reset lines apply to the current selection, followed
// by a fixed confirmation.
ScriptCall reset_formatting(std::span<const std::string>) {
    return {
        fmt::format("{}\nreturn \"Formatting reset to defaults (Calibri 11pt, normal)\"", kResetFormatting),
        {}};
}

// key is compared with the lowercased parameter; constant is the Word alignment text written into
// the script.
struct Alignment {
    std::string_view key;
    std::string_view constant;
};

// The last entry's empty key makes it the fallback that align starts from, so "left" and any
// unrecognised word both give left alignment.
constexpr std::array<Alignment, 4> kAlignments{{
    {"right", "align paragraph right"},
    {"center", "align paragraph center"},
    {"justify", "align paragraph justify"},
    {"", "align paragraph left"},  // "left" and anything else
}};

// parameters[0] exists because prepare_call checks the row's arity One before rendering. Only the
// chosen constant reaches the script, so no argv is needed. "Center" lowers to "center" and gives
// align paragraph center, while "middle" matches nothing and keeps the left fallback.
ScriptCall align(std::span<const std::string> parameters) {
    const auto key = core::utf8::to_lower(parameters[0]);
    auto chosen = kAlignments.back().constant;
    // There is no break, so every entry is compared; because the keys are distinct, this gives the
    // same result as stopping at the first match.
    for (const auto& alignment : kAlignments)
        if (alignment.key == key) chosen = alignment.constant;
    return {fmt::format("set alignment of paragraph format of selection to {}", chosen), {}};
}

// The first occurrence of the text from the start of the document, in any
// letter case, selected; `found` runs then, otherwise the script fails.
std::string found_text_script(std::string_view found) {
    // Both selection ends are set to 0 so the forward search starts at the document's beginning,
    // and wrap find stop keeps it from looping. The `found` fragment is inserted verbatim between
    // `if` and `else`, so it must be indented script lines ending in a line feed. Without that
    // final line feed, its last line would run into `else`.
    return fmt::format(R"(set selection start of selection to 0
set selection end of selection to 0
set findObj to find object of selection
clear formatting findObj
set content of findObj to (item 1 of argv)
set forward of findObj to true
set wrap of findObj to find stop
set match case of findObj to false
if (execute find findObj) then
{}else
    error "Text not found in document"
end if)",
                       found);
}

// The find leaves the match selected, so the fragment only reports the searched text.
ScriptCall select_text(std::span<const std::string> parameters) {
    return {found_text_script("    return \"Selected: \" & (item 1 of argv)\n"), {parameters[0]}};
}

// Collapses the found selection to its end, so the cursor sits right after the match instead of
// the match staying selected.
ScriptCall move_after_text(std::span<const std::string> parameters) {
    return {found_text_script(R"(    set foundEnd to selection end of selection
    set selection start of selection to foundEnd
    set selection end of selection to foundEnd
    return "Cursor moved after: " & (item 1 of argv)
)"),
            {parameters[0]}};
}

// AppleScript offsets count from 1 while Word selection positions count from 0, which is why the
// script subtracts 1 and 2. The end text is searched only in the text after the start text. For
// example, in "abcXYZdefGHI" with start "XYZ" and end "GHI", startPos is 4, searchFrom 7, restText
// "defGHI" and endOffset 4. That gives endPos 7+4+3-2 = 12, so the selection runs from 3 to 12 and
// covers the 9 characters "XYZdefGHI", reported as 12-4+1.
constexpr std::string_view kSelectBetween = R"script(set docText to content of text object of active document
set startText to item 1 of argv
set endText to item 2 of argv
set startPos to offset of startText in docText
if startPos is 0 then error "Start text '" & startText & "' not found in document"
set searchFrom to startPos + (length of startText)
set restText to text searchFrom thru -1 of docText
set endOffset to offset of endText in restText
if endOffset is 0 then error "End text '" & endText & "' not found after start text"
set endPos to searchFrom + endOffset + (length of endText) - 2
set selection start of selection to (startPos - 1)
set selection end of selection to endPos
return "Selected from '" & startText & "' to '" & endText & "' (" & (endPos - startPos + 1) & " characters)")script";

// The Count rule has already required a whole number from 1 before the script runs. The script
// checks only the upper bound, and on failure names both the requested number and the paragraph
// count.
constexpr std::string_view kSelectParagraph = R"(set paraNumber to (item 1 of argv) as integer
set paraCount to count of paragraphs of text object of active document
if paraNumber > paraCount then error "Paragraph " & paraNumber & " does not exist. Document has " & paraCount & " paragraphs."
select text object of paragraph paraNumber of active document)";

// Describes the selection's font and paragraph alignment in one line; an alignment equal to none
// of the four constants is reported as "unknown".
constexpr std::string_view kGetFormatting = R"script(set theFont to font object of selection
set fontName to name of theFont
set fontSize to font size of theFont
set isBold to bold of theFont
set isItalic to italic of theFont
set underlineText to "underlined"
if underline of theFont is underline none then set underlineText to "none"
set paraAlign to alignment of paragraph format of selection
set alignText to "unknown"
if paraAlign is align paragraph left then set alignText to "left"
if paraAlign is align paragraph center then set alignText to "center"
if paraAlign is align paragraph right then set alignText to "right"
if paraAlign is align paragraph justify then set alignText to "justify"
return "Font: " & fontName & ", Size: " & fontSize & "pt, Bold: " & isBold & ", Italic: " & isItalic & ", Underline: " & underlineText & ", Alignment: " & alignText)script";

// prepare_call frames a row's body into a tell block; rows with a render function leave body
// empty. Every value a script coerces with `as number` or `as integer` carries the Decimal or
// Count rule, so it is checked before anything runs, while Text values pass unchanged.
// WORD_INSERT_TEXT appends at the end of the document's text, not at the selection. kKeyedCommands
// in word_params.cpp lists the same 29 names, so a row added only here is rejected there as
// unknown on the keyed path.
constexpr std::array<ScriptCommand, 29> kCommands{{
    {"WORD_NEW_DOCUMENT", None, {}, {}, "make new document\nactivate"},
    {"WORD_OPEN", One, {Text}, "WORD_OPEN requires a file path", "open (item 1 of argv)\nactivate"},
    {"WORD_CLOSE", None, {}, {}, "close active document"},
    {"WORD_INSERT_TEXT",
     One,
     {Text},
     "WORD_INSERT_TEXT requires text",
     R"(insert text ((item 1 of argv) & return) at end of text object of active document
return "Inserted text successfully")"},
    {"WORD_INSERT_PARAGRAPH", None, {}, {}, {}, insert_paragraph},
    {"WORD_FIND_REPLACE",
     Two,
     {Text, Text},
     "WORD_FIND_REPLACE requires find_text and replace_text",
     R"(set findObj to find object of selection
set content of findObj to (item 1 of argv)
set replacement of findObj to (item 2 of argv)
execute find findObj replace replace all)"},
    {"WORD_DELETE", None, {}, {}, R"(set content of text object of selection to "")"},
    {"WORD_SET_FONT",
     One,
     {Text},
     "WORD_SET_FONT requires a font name",
     "set name of font object of selection to (item 1 of argv)"},
    {"WORD_SET_FONT_SIZE",
     One,
     {Decimal},
     "WORD_SET_FONT_SIZE requires a size",
     "set font size of font object of selection to ((item 1 of argv) as number)"},
    {"WORD_BOLD",
     None,
     {},
     {},
     "set bold of font object of selection to true\nreturn \"✓ Text is now BOLD\""},
    {"WORD_UNBOLD", None, {}, {}, "set bold of font object of selection to false\nreturn \"✓ Bold removed\""},
    {"WORD_ITALIC",
     None,
     {},
     {},
     "set italic of font object of selection to true\nreturn \"✓ Text is now ITALIC\""},
    {"WORD_UNITALIC",
     None,
     {},
     {},
     "set italic of font object of selection to false\nreturn \"✓ Italic removed\""},
    {"WORD_UNDERLINE",
     None,
     {},
     {},
     "set underline of font object of selection to underline single\nreturn \"✓ Text is now UNDERLINED\""},
    {"WORD_UNUNDERLINE",
     None,
     {},
     {},
     "set underline of font object of selection to underline none\nreturn \"✓ Underline removed\""},
    {"WORD_ALIGN", One, {Text}, "WORD_ALIGN requires an alignment (left, center, right, justify)", {}, align},
    {"WORD_INSERT_TABLE",
     Two,
     {Count, Count},
     "WORD_INSERT_TABLE requires rows and columns",
     "make new table at active document with properties {number of rows:((item 1 of argv) as integer), "
     "number "
     "of columns:((item 2 of argv) as integer)}"},
    {"WORD_GET_TEXT", None, {}, {}, "get content of text object of active document"},
    {"WORD_GET_SELECTION", None, {}, {}, "get content of text object of selection"},
    {"WORD_GET_WORD_COUNT", None, {}, {}, "get word count of active document"},
    {"WORD_SELECT_ALL", None, {}, {}, R"(set docEnd to end of content of text object of active document
set selection start of selection to 0
set selection end of selection to docEnd)"},
    {"WORD_DESELECT", None, {}, {}, R"(set selEnd to selection end of selection
set selection start of selection to selEnd
set selection end of selection to selEnd
return "Deselected — cursor at end of previous selection")"},
    {"WORD_RESET_FORMATTING", None, {}, {}, {}, reset_formatting},
    {"WORD_SELECT_TEXT", One, {Text}, "WORD_SELECT_TEXT requires text to find", {}, select_text},
    {"WORD_MOVE_AFTER_TEXT", One, {Text}, "WORD_MOVE_AFTER_TEXT requires text to find", {}, move_after_text},
    {"WORD_SELECT_BETWEEN",
     Two,
     {Text, Text},
     "WORD_SELECT_BETWEEN requires start_text and end_text",
     kSelectBetween},
    {"WORD_SELECT_PARAGRAPH",
     One,
     {Count},
     "WORD_SELECT_PARAGRAPH requires a paragraph number",
     kSelectParagraph},
    {"WORD_GET_FORMATTING", None, {}, {}, kGetFormatting},
    {"WORD_GET_DOCUMENT_INFO", None, {}, {}, kDocumentInfo},
}};

}  // namespace

// The rows have static storage, so the returned span stays valid for the whole run.
std::span<const ScriptCommand> word_commands() { return kCommands; }

}  // namespace engine::app_commands::word_macos
