/*
 * Loads one automation by id through the store's database callback, and reports a failed read and
 * a missing row with separate failure texts.
 */
#include "engine/automation_agent_engine/automation_row.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include "repository/automation_repository.hpp"

namespace engine::automation_agent_engine {

core::Result<entity::automation::Automation> load_automation(const RunContext& run, std::int64_t id) {
    auto row = run.store.db([&](SQLite::Database& db) {
        return repository::automation_repository::get_automation_by_id(db, id);
    });
    if (!row) return core::fail(fmt::format("Failed to get automation: {}", row.error()));
    // An empty optional inside a successful result means the query ran but found no row.
    if (!*row) return core::fail(fmt::format("Automation with ID {} not found", id));
    return std::move(**row);
}

}  // namespace engine::automation_agent_engine
