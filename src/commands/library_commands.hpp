#pragma once
// The library views: saved automations and the history of their runs, listed,
// paged, opened and deleted. None sends an event.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::library_commands {

core::Result<nlohmann::ordered_json> get_all_automations(const Invocation& call);
// The 20 most recently updated.
core::Result<nlohmann::ordered_json> get_automation_history(const Invocation& call);
core::Result<nlohmann::ordered_json> get_automations_paginated(const Invocation& call);
core::Result<nlohmann::ordered_json> get_automation_by_id(const Invocation& call);
// Refused while the run in progress belongs to the automation: the run's later
// writes would fail on the deleted row.
core::Result<nlohmann::ordered_json> delete_automation(const Invocation& call);
core::Result<nlohmann::ordered_json> get_automation_execution_history(const Invocation& call);
core::Result<nlohmann::ordered_json> get_execution_history_paginated(const Invocation& call);
// Refused while that run is in progress.
core::Result<nlohmann::ordered_json> delete_execution_run(const Invocation& call);

}  // namespace commands::library_commands
