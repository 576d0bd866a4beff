/*
 * Inserts text at the word processor's selection by running a fixed script through the script
 * layer, with the text as its only argument. The script first tries one insertion command, then an
 * alternative, and reports either a success string or an error string. The C++ side treats a
 * failed run, or any output mentioning "error", as a failure.
 */
#include <array>

#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/script/script.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace window_details_collector::macos::macos_acting_engine {

namespace {

// The text is the script's first argument, so nothing in it needs escaping.
constexpr const char* insertion_script = R"script(on run argv
    set insertedText to item 1 of argv
    tell application "Microsoft Word"
        activate
        delay 0.3
        try
            -- Insert text at the current cursor position
            insert text insertedText at selection
            return "success"
        on error errMsg
            -- Try alternative syntax if first fails
            try
                set content of selection to insertedText
                return "success (alternative method)"
            on error errMsg2
                return "error: " & errMsg & " (also tried: " & errMsg2 & ")"
            end try
        end try
    end tell
end run)script";

}  // namespace

// Logs the text's size in bytes, not its content. On success the returned message quotes the whole
// text.
core::Result<std::string> insert_text_in_word(const std::string& text) {
    auto log = core::logger_for("Vestrel::window_details_collector::macos::macos_acting_engine");
    log->info("🔵 WORD APPLESCRIPT: Starting insertion of {} characters", text.size());
    log->info("🔵 WORD APPLESCRIPT: Executing AppleScript now...");
    // One-element argument list: the script reads it as item 1 of argv.
    const std::array<std::string, 1> arguments{text};
    auto output = platform::script::current().run(insertion_script, arguments);
    if (!output) {
        log->error("🔴 WORD APPLESCRIPT: Failed to execute AppleScript command: {}", output.error());
        return core::fail(fmt::format("Failed to insert text in Word: {}", output.error()));
    }
    log->info("🔵 WORD APPLESCRIPT: AppleScript execution completed with result: '{}'", *output);
    // A plain substring test: any output containing "error" counts as a failure, whichever branch
    // of the script produced it.
    if (output->find("error") != std::string::npos) {
        log->error("🔴 WORD APPLESCRIPT: Error returned from AppleScript: {}", *output);
        return core::fail(fmt::format("Failed to insert text in Word: {}", *output));
    }
    log->info("🟢 WORD APPLESCRIPT: Successfully inserted text into Word");
    return fmt::format("Successfully inserted '{}' into Word", text);
}

}  // namespace window_details_collector::macos::macos_acting_engine
