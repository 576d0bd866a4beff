#pragma once
// The word-processor commands as rows: parameter rule, script and arguments.

#include <span>

#include "engine/app_commands/script_command.hpp"

namespace engine::app_commands::word_macos {

std::span<const ScriptCommand> word_commands();

}  // namespace engine::app_commands::word_macos
