#pragma once
// The fixed table of the front end's commands.

#include <span>

#include "commands/command_spec.hpp"

namespace commands {

std::span<const CommandSpec> command_table();

}  // namespace commands
