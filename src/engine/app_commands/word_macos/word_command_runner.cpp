/*
 * Runs one Word command: prepare_call looks the name up in the Word table, checks the parameters
 * and builds a constant script with its argv values, then the script runner executes it. A failed
 * run is logged and wrapped as "Word command failed", and output that is blank becomes a success
 * message that names the command.
 */
#include "engine/app_commands/word_macos/word_command_runner.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "engine/app_commands/word_macos/word_command_table.hpp"

namespace engine::app_commands::word_macos {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::app_commands::word_macos");
    return log;
}

}  // namespace

core::Result<std::string> execute_word_command(platform::script::ScriptRunner& scripts,
                                               std::string_view command,
                                               std::span<const std::string> parameters) {
    const auto call =
        TRY(prepare_call(word_commands(), "Microsoft Word", "Unknown Word command: {}", command, parameters));
    logger()->info("Executing Word AppleScript command: {}", command);
    auto output = scripts.run(call.script, call.arguments);
    if (!output) {
        logger()->error("Word command {} failed: {}", command, output.error());
        return core::fail(fmt::format("Word command failed: {}", output.error()));
    }
    logger()->info("Word command {} executed successfully: {}", command, *output);
    // Whitespace-only output counts as empty, so a script that returns nothing still yields a
    // readable confirmation.
    if (core::utf8::trim(*output).empty()) return fmt::format("{} completed successfully", command);
    return *output;
}

}  // namespace engine::app_commands::word_macos
