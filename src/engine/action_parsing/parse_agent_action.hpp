#pragma once
// The executor model's reply becomes one typed action.
//
// A reply is one command line, "COMMAND[:arguments] || reasoning", possibly after
// lines of prose; a few commands take the whole reply, and a reply without any
// command may be the JSON form of an action. The order in which the reply is
// examined decides every tie:
//   1. no command keyword anywhere: JSON;
//   2. a reply that starts with "WRITE_FILE:": a file block;
//   3. "MEMORY_SAVE:" anywhere: a memory block; then "WRITE_FILE:" anywhere: a file block;
//   4. a reply that starts with a whole-reply keyword (TYPE:, EXCEL_TYPE:,
//      TERMINAL_RUN:, ...): that command, reasoning after the last " || ";
//   5. line by line, reasoning after the first " || ": the first line that a
//      command row takes;
//   6. JSON, else the error.
// A TypeText action, whichever form gave it, is then marked with its pairs that
// go into secure fields (engine/action_parsing/secure_input.hpp), and a default
// reasoning "Executing: …" cut from its command is cut again with their texts
// masked.

#include <string_view>

#include "engine/action_parsing/element_resolver.hpp"
#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

ParsedAction parse_agent_action(std::string_view reply, const ElementResolver& resolver);

}  // namespace engine::action_parsing
