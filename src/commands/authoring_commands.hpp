#pragma once
// Commands that create automations without recording them, and the intake
// questions asked about a new one.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::authoring_commands {

// Stores an imported automation (its steps as the script); the new row's id.
core::Result<nlohmann::ordered_json> save_automation(const Invocation& call);
// A bare automation row for an agent-mode run.
core::Result<nlohmann::ordered_json> create_agent_mode_automation(const Invocation& call);
// Plans a typed task and stores it (or its direct answer).
core::Result<nlohmann::ordered_json> generate_synthetic_automation(const Invocation& call);
// At most three clarifying questions; never fails.
core::Result<nlohmann::ordered_json> generate_intake_questions(const Invocation& call);

}  // namespace commands::authoring_commands
