#pragma once
// Runs one word-processor command as a script for the word processor. Scripts
// are constant texts; every value travels as a script argument.

#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/script/script.hpp"

namespace engine::app_commands::word_macos {

// The script's output, or "{command} completed successfully" when it printed
// nothing. Errors: "Unknown Word command: {}" (nothing runs), "Word command
// failed: {}" with the script layer's error.
core::Result<std::string> execute_word_command(platform::script::ScriptRunner& scripts,
                                               std::string_view command,
                                               std::span<const std::string> parameters);

}  // namespace engine::app_commands::word_macos
