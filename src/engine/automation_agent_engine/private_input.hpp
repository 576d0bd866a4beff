#pragma once
// Text the model has typed into a secure field stays in the field. Once a reply
// is parsed, the texts its action types into secure fields become the run's
// typed secrets (core/typed_secrets.hpp), before anything of the reply is logged
// or shown; the typing itself adds what reached a secure field whatever command
// typed it. From then on every log line, row, event and stored text masks them
// where it is written. The model keeps its own words: its session, history and
// memory hold the replies as it wrote them, so it can type a password it chose
// again. A reply that could not be parsed names no field for sure: every typed
// text in it is masked (action_parsing::loggable_echo) before it is logged,
// echoed back or kept, and the run's secrets with it.

#include <stop_token>
#include <string>
#include <string_view>

#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// Remembers the action's secure texts and returns `reply` (the whole reply the
// action was parsed from) with the run's secrets masked, for the log. The
// session keeps a reply too long to keep whole as an echo of the masked reply:
// a cut could end inside a secret. A stop during the masking withholds the
// texts instead (core::SecretMask::masked).
std::string conceal_secure_text(const types::AgentAction& action, std::string_view reply, std::stop_token stop = {});

// An echo of an unparsed reply as rows, events and the model may see it: the
// run's secrets and every typed text masked.
std::string unparsed_reply_echo(std::string_view reply);

// Replaces the last reply kept in the run's model session with `shown`, an echo
// of that reply.
void replace_kept_reply(std::string shown);

}  // namespace engine::automation_agent_engine
