#pragma once
// Processing and reading a recorded automation on demand: with a model (its
// generalized script, its description) and by rule (the automation log entries,
// their summary and replay script). Each answers its operation's result or error.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::automation_log_commands {

core::Result<nlohmann::ordered_json> process_automation_events_with_llm(const Invocation& call);
// The description is answered, not stored.
core::Result<nlohmann::ordered_json> generate_automation_summary_with_llm(const Invocation& call);
core::Result<nlohmann::ordered_json> update_all_automations_with_summaries(const Invocation& call);
core::Result<nlohmann::ordered_json> process_automation_logs(const Invocation& call);
core::Result<nlohmann::ordered_json> get_automation_logs(const Invocation& call);
core::Result<nlohmann::ordered_json> get_automation_summary(const Invocation& call);
core::Result<nlohmann::ordered_json> get_llm_script(const Invocation& call);

}  // namespace commands::automation_log_commands
