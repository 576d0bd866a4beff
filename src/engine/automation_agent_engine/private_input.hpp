#pragma once
// Text the model has typed into a secure field stays in the field. Once a reply
// is parsed, the texts its action types into secure fields become the run's
// typed secrets (core/typed_secrets.hpp), and the model's earlier replies kept in
// the session are masked again. Every reply after that, whatever it types, has
// its secrets masked in its reasoning (which becomes the step row, the step
// event, the history entry and log lines), in the text a MEMORY_SAVE keeps, in
// the model's own copy of the reply in the session and in the reply as the log
// shows it. A reply that could not be parsed names no field for sure: every
// typed text in it is masked (action_parsing::loggable_echo) before it is
// logged, echoed back or kept, and the run's secrets with it.

#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// Remembers the action's secure texts, masks the run's secrets in its reasoning
// and memory text and in the last reply kept in the run's model session, and
// returns `reply` (the whole reply the action was parsed from) with them masked,
// for the log. The session keeps only an echo of a long reply, which may end
// inside a secret: the kept echo is made again from the reply masked first. A
// stop during the masking withholds the texts instead (core::SecretMask::masked).
std::string conceal_secure_text(types::AgentAction& action, std::string_view reply, std::stop_token stop = {});

// Adds `secrets` to the run's typed secrets; when one is new, the model's
// earlier replies kept in the session are masked again.
void remember_typed_secrets(std::span<const std::string> secrets);

// An echo of an unparsed reply as rows, events and the model may see it: the
// run's secrets and every typed text masked.
std::string unparsed_reply_echo(std::string_view reply);

// Replaces the last reply kept in the run's model session with `shown`, an echo
// of that reply.
void replace_kept_reply(std::string shown);

}  // namespace engine::automation_agent_engine
