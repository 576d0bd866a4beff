#pragma once
// Following up a finished run from the chat view: continuing it with a new
// request (a model plans the continuation, the run row is reopened and a
// continuation run starts), and keeping a quick question-and-answer exchange as
// two steps of the run.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::continuation_commands {

// Takes the run slot first (refused while a run holds it), plans, reopens the
// row with the request stored as its next step, and starts the continuation
// run on the call's runtime; its outcome reaches the front end through events.
// A stop while it plans ends it without an error, the row untouched.
core::Result<nlohmann::ordered_json> continue_automation_task(const Invocation& call);
// The question and the answer as a "user_prompt" and a "quick_reply" step, both
// numbered after the run's existing steps.
core::Result<nlohmann::ordered_json> save_continuation_quick_reply(const Invocation& call);

}  // namespace commands::continuation_commands
