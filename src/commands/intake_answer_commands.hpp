#pragma once
// The user's answers to intake questions: stored as answered clarifications
// and folded into the automation's description by the model.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::intake_answer_commands {

// Without an automation id the answers are only stored. A blank model reply
// keeps the description and fails the command.
core::Result<nlohmann::ordered_json> save_intake_answers(const Invocation& call);
core::Result<nlohmann::ordered_json> get_automation_clarifications(const Invocation& call);

}  // namespace commands::intake_answer_commands
