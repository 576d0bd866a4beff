#pragma once
// Commands that route a typed chat message before anything runs. Both answer a
// PromptClassificationResult and never fail once their arguments are decoded.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::prompt_classification_commands {

core::Result<nlohmann::ordered_json> classify_desktop_prompt(const Invocation& call);
core::Result<nlohmann::ordered_json> classify_continuation_prompt(const Invocation& call);

}  // namespace commands::prompt_classification_commands
