#pragma once
// The shapes in which remote clients and the window's bridge commands see saved
// automations and their runs. Keys come out in byte order.

#include <cstdint>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "entity/automation.hpp"
#include "entity/automation_execution.hpp"

namespace engine::remote_bridge {

using AutomationNames = std::map<std::int64_t, std::string>;

// Every saved automation, most recently updated first.
core::Result<std::vector<entity::automation::Automation>> all_automations(
    const configuration::state::ServiceAccess& store);
// Id to name of every saved automation; empty when they cannot be read.
AutomationNames automation_names(const configuration::state::ServiceAccess& store);

// "Automation #{id}" when `names` lacks it.
std::string automation_name(const AutomationNames& names, std::int64_t automation_id);

// The text, or null when there is none.
nlohmann::json text_or_null(const std::optional<std::string>& text);

nlohmann::json automation_summary(const entity::automation::Automation& automation);
nlohmann::json run_summary(const entity::automation_execution::AutomationExecutionRun& run, const std::string& name);

// The newest `limit` runs (no limit when negative) whose automation exists, as summaries.
core::Result<nlohmann::json> run_history(const configuration::state::ServiceAccess& store, std::int32_t limit);

}  // namespace engine::remote_bridge
