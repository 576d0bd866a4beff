#include "engine/app_commands/word_macos/word_command_runner.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"

namespace engine::app_commands::word_macos {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::app_commands::word_macos");
    return log;
}

// The cursor (or the selection), then two lines per paragraph: its first 50
// characters and its formatting. A dialog that blocks the cursor query leaves
// "Cursor: unavailable".
constexpr std::string_view kDocumentInfoScript = R"script(
tell application "Microsoft Word"
    set cursorInfo to "Cursor: unavailable"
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
    return output
end tell
)script";

struct WordScript {
    std::string_view name;
    std::string_view script;
};

// The scripts of the other commands join this table with the word executor.
constexpr WordScript kScripts[] = {
    {"WORD_GET_DOCUMENT_INFO", kDocumentInfoScript},
};

}  // namespace

core::Result<std::string> execute_word_command(platform::script::ScriptRunner& scripts,
                                               std::string_view command,
                                               std::span<const std::string> parameters) {
    const WordScript* found = nullptr;
    for (const auto& entry : kScripts)
        if (entry.name == command) found = &entry;
    if (!found) return core::fail(fmt::format("Unknown Word command: {}", command));
    logger()->info("Executing Word AppleScript command: {}", command);
    auto output = scripts.run(found->script, parameters);
    if (!output) {
        logger()->error("Word command {} failed: {}", command, output.error());
        return core::fail(fmt::format("Word command failed: {}", output.error()));
    }
    logger()->info("Word command {} executed successfully: {}", command, *output);
    if (core::utf8::trim(*output).empty()) return fmt::format("{} completed successfully", command);
    return *output;
}

}  // namespace engine::app_commands::word_macos
