#pragma once
// Performs a WordCommand action: one command from its keys, or a chain of
// commands and texts joined by ":::".
//
//   WORD_INSERT_TEXT:First:::Second        inserts both texts
//   WORD_BOLD:::WORD_ITALIC                bold, then italic

#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/script/script.hpp"

namespace engine::app_commands::word_macos {

using ParameterMap = std::map<std::string, std::string>;

// Errors before anything runs: "Missing command parameter", "Missing {what}",
// "Unknown Word command: {}"; a chain when "raw_input" holds ":::".
core::Result<std::string> execute_word_command_from_params(platform::script::ScriptRunner& scripts,
                                                           const ParameterMap& parameters);

// Every piece runs, or is recorded as "Part {n}: {error}"; the outputs fold as
// ChainResults says. A piece named "WORD_..." is a command of its own with the
// text after its first colon as its parameter; any other piece is a text for
// the chain's command. A chain led by a command without arguments runs that
// command first.
core::Result<std::string> execute_chained_word_commands(platform::script::ScriptRunner& scripts,
                                                        std::string_view command, std::string_view raw_input);

// The read commands whose output goes to the working memory.
bool is_data_retrieval_command(std::string_view command);

}  // namespace engine::app_commands::word_macos
