#pragma once
// The fixed table of the front end's commands.

#include <span>

#include "commands/command_definition.hpp"

namespace commands {

std::span<const CommandDefinition> command_table();

}  // namespace commands
