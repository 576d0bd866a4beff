#pragma once
// Text the model has typed into a secure field stays in the field. Once a reply
// is parsed, its reasoning (which becomes the step row, the step event, the
// history entry and log lines), the model's own copy of the reply in the session
// and the reply as the log shows it carry a mask with the text's length instead.
// A reply that could not be parsed names no field for sure: every typed text in
// it is masked (action_parsing::loggable_echo) before it is logged, echoed back
// or kept.

#include <string>
#include <string_view>

#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// Masks the action's secure texts in its reasoning and in the last reply kept in
// the run's model session, and returns `reply` (the whole reply the action was
// parsed from) with them masked, for the log. The session keeps only an echo of
// a long reply, which may end inside a secure text: the kept echo is made again
// from the reply with its texts masked first.
std::string conceal_secure_text(types::AgentAction& action, std::string_view reply);

// Replaces the last reply kept in the run's model session with `shown`, an echo
// of that reply.
void replace_kept_reply(std::string shown);

}  // namespace engine::automation_agent_engine
