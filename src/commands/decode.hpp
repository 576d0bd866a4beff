#pragma once
// Strict decoding of a call's arguments against its command's keys. Keys are
// decoded one after the other in the table's order and the first one that fails
// ends the decoding with the failure text the front end shows:
//   invalid args `{key}` for command `{command}`: {detail}

#include "commands/command_definition.hpp"
#include "commands/invocation.hpp"
#include "commands/payload.hpp"
#include "core/result.hpp"

namespace commands {

core::Result<DecodedArgs> decode_args(const CommandDefinition& spec, const Payload& payload);

}  // namespace commands
