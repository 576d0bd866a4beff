#pragma once
// The run's conversation lent to one model call. The call works on a copy, so
// a failed call leaves the session as it was; the copy carries only what the
// call sends (the system message and the newest message, to which the call
// adds its own). Every earlier prompt holds a whole element list, so copying
// them all would cost more at every step of a run.
//
//   auto loan = lend_session();
//   if (!loan) return core::fail("No LLM session available");
//   auto reply = TRY(call_llm_api_with_session(access, loan->session, prompt, ...));
//   take_back_session(std::move(*loan));

#include <cstddef>
#include <optional>

#include "engine/types/llm_session.hpp"

namespace engine::automation_agent_engine {

struct SessionLoan {
    types::LLMSession session;
    // How many of `session.messages` came from the slot; those after them are the call's.
    std::size_t lent_messages = 0;
};

// Whether a session is held (a run has opened one and not yet dropped it).
bool session_present();

// None when no session is held.
std::optional<SessionLoan> lend_session();

// After a successful call: the held session takes what the copy holds, its
// messages being the held ones followed by those the call added. A session
// dropped meanwhile (its run has ended) stays dropped.
void take_back_session(SessionLoan loan);

}  // namespace engine::automation_agent_engine
