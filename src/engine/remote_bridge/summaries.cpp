/*
 * Builds the JSON shapes in which saved automations and their runs are shown. all_automations
 * reads every automation in one paginated query with the largest possible limit. automation_names
 * turns that list into an id-to-name map, which run_history uses to label each run. Optional texts
 * become JSON null through text_or_null. nlohmann::json objects keep their keys sorted, which is
 * why keys come out in byte order.
 */
#include "engine/remote_bridge/summaries.hpp"

#include <fmt/format.h>

#include <limits>

#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"

namespace engine::remote_bridge {

core::Result<std::vector<entity::automation::Automation>> all_automations(
    const configuration::state::ServiceAccess& store) {
    // The maximum int64 limit with offset 0 makes the single page hold every row.
    auto page = store.db([](SQLite::Database& db) {
        return repository::automation_repository::get_automations_paginated(
            db, std::numeric_limits<std::int64_t>::max(), 0);
    });
    // Only the list in `first` is used from the page pair.
    if (!page) return core::fail(page.error());
    return std::move(page->first);
}

AutomationNames automation_names(const configuration::state::ServiceAccess& store) {
    AutomationNames names;
    // A failed read is ignored and leaves the map empty, so every name then falls back to
    // "Automation #id".
    if (auto automations = all_automations(store))
        for (auto& automation : *automations) names.emplace(automation.id, std::move(automation.name));
    return names;
}

std::string automation_name(const AutomationNames& names, std::int64_t automation_id) {
    auto found = names.find(automation_id);
    // For example, when id 42 is missing from `names`, the result is "Automation #42".
    return found != names.end() ? found->second : fmt::format("Automation #{}", automation_id);
}

nlohmann::json automation_summary(const entity::automation::Automation& automation) {
    return {{"id", automation.id},
            {"name", automation.name},
            {"objective", automation.objective},
            {"description", text_or_null(automation.nl_description)},
            {"created_at", automation.created_at},
            {"updated_at", automation.updated_at}};
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json run_summary(const entity::automation_execution::AutomationExecutionRun& run, const std::string& name) {
    return {{"id", run.id},
            {"automation_id", run.automation_id},
            {"automation_name", name},
            {"status", run.status},
            {"started_at", run.started_at},
            {"completed_at", text_or_null(run.completed_at)},
            {"completion_message", text_or_null(run.completion_message)},
            {"error", text_or_null(run.error_message)}};
}

core::Result<nlohmann::json> run_history(const configuration::state::ServiceAccess& store, std::int32_t limit) {
    // A failed names read does not fail the history; the affected runs are labelled by their id
    // instead.
    const AutomationNames names = automation_names(store);
    auto runs = store.db([&](SQLite::Database& db) {
        // The limit is passed through unchanged with offset 0. The rows come back with their
        // steps, but only the run part is used.
        return repository::automation_execution_repository::get_paginated_execution_runs_with_steps(db, limit, 0);
    });
    if (!runs) return core::fail(runs.error());
    nlohmann::json history = nlohmann::json::array();
    for (const auto& entry : runs->first)
        history.push_back(run_summary(entry.run, automation_name(names, entry.run.automation_id)));
    return history;
}

}  // namespace engine::remote_bridge
