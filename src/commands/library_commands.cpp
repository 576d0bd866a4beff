/*
 * Serves the library views from the database. Automations are paged through automation_page, and
 * runs with their steps through run_page; each command turns a page, or only its data list, into
 * JSON. The two delete commands ask the agent engine for the run in progress and refuse to delete
 * that run or its automation. Lookups use read access and deletions use write access.
 */
#include "commands/library_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/controls.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"

namespace commands::library_commands {
namespace {

namespace automations = repository::automation_repository;
namespace runs = repository::automation_execution_repository;
using nlohmann::ordered_json;

// How many automations get_automation_history returns, always starting from offset 0.
constexpr std::int64_t kRecentAutomations = 20;

// Reads one page of automations with the total count through read access; a database failure is
// passed on through TRY.
core::Result<entity::automation::PaginatedAutomations> automation_page(const Invocation& call,
                                                                       std::int64_t limit,
                                                                       std::int64_t offset) {
    auto [data, total] = TRY(call.app().db(
        [&](SQLite::Database& db) { return automations::get_automations_paginated(db, limit, offset); }));
    return entity::automation::PaginatedAutomations{std::move(data), total};
}

// Works like automation_page, but for execution runs with their steps; limit and offset are 32-bit
// here.
core::Result<entity::automation_execution::PaginatedExecutionHistory> run_page(const Invocation& call,
                                                                               std::int32_t limit,
                                                                               std::int32_t offset) {
    auto [data, total] = TRY(call.app().db([&](SQLite::Database& db) {
        return runs::get_paginated_execution_runs_with_steps(db, limit, offset);
    }));
    return entity::automation_execution::PaginatedExecutionHistory{std::move(data), total};
}

// The automation of the run in progress, read from its row. The run id is read
// before the connection lock is taken (the engine takes them in that order).
std::optional<std::int64_t> automation_of_run(SQLite::Database& db, std::optional<std::int64_t> run_id) {
    if (!run_id) return std::nullopt;
    const auto run = runs::get_execution_run_by_id(db, *run_id);
    // A failed lookup and a missing row both mean no automation, so a read error here does not
    // block the delete.
    if (!run || !*run) return std::nullopt;
    return (*run)->automation_id;
}

}  // namespace

core::Result<ordered_json> get_all_automations(const Invocation& call) {
    // Using the largest int64 as the limit asks for every automation in one page; only the data
    // list is returned, without the total.
    return ordered_json(TRY(automation_page(call, std::numeric_limits<std::int64_t>::max(), 0)).data);
}

core::Result<ordered_json> get_automation_history(const Invocation& call) {
    return ordered_json(TRY(automation_page(call, kRecentAutomations, 0)).data);
}

core::Result<ordered_json> get_automations_paginated(const Invocation& call) {
    // Unlike the two lists above, this returns the whole page object, total included.
    return ordered_json(
        TRY(automation_page(call, call.arg<std::int64_t>("limit"), call.arg<std::int64_t>("offset"))));
}

core::Result<ordered_json> get_automation_by_id(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("automationId");
    const auto found =
        TRY(call.app().db([&](SQLite::Database& db) { return automations::get_automation_by_id(db, id); }));
    if (!found) return core::fail(fmt::format("Automation with ID {} not found", id));
    return ordered_json(*found);
}

core::Result<ordered_json> delete_automation(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("automationId");
    const auto running = engine::automation_agent_engine::running_execution_run_id();
    // The running-automation check and the delete run inside the same write-access callback, on
    // the same connection.
    TRY_VOID(call.app().db_mut([&](SQLite::Database& db) -> core::Result<void> {
        if (automation_of_run(db, running) == id)
            return core::fail(fmt::format("Automation {} is running; stop it before deleting it", id));
        return automations::delete_automation(db, id);
    }));
    return nullptr;
}

core::Result<ordered_json> get_automation_execution_history(const Invocation& call) {
    // Always the first page: only limit is read.
    return ordered_json(TRY(run_page(call, call.arg<std::int32_t>("limit"), 0)).data);
}

core::Result<ordered_json> get_execution_history_paginated(const Invocation& call) {
    return ordered_json(
        TRY(run_page(call, call.arg<std::int32_t>("limit"), call.arg<std::int32_t>("offset"))));
}

core::Result<ordered_json> delete_execution_run(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("runId");
    // Only the run currently in progress is refused, and the check is made before write access is
    // taken.
    if (engine::automation_agent_engine::running_execution_run_id() == id)
        return core::fail(fmt::format("Execution run {} is in progress; stop it before deleting it", id));
    TRY_VOID(call.app().db_mut([&](SQLite::Database& db) { return runs::delete_execution_run(db, id); }));
    return nullptr;
}

}  // namespace commands::library_commands
