/*
 * Saves one automation row for agent mode from the name and objective, with empty strings for the
 * last two saved values, in a single write. No model is called and no run is created. A failed
 * save becomes an error prefixed "Failed to create automation"; success returns the new id with
 * the given name.
 */
#include <fmt/format.h>

#include "core/text_cut.hpp"
#include "engine/synthetic_automation/module_log.hpp"
#include "engine/synthetic_automation/synthetic_automation.hpp"
#include "repository/automation_repository.hpp"

namespace engine::synthetic_automation {

core::Result<SyntheticGenerationResponse> create_agent_mode_automation(
    const configuration::state::ServiceAccess& app, const std::string& objective, const std::string& name) {
    logger()->info("🤖 Creating minimal automation for agent mode: {}", core::text_cut::echo(objective));
    auto id = app.db_mut([&](SQLite::Database& db) {
        return repository::automation_repository::save_automation(db, name, objective, "", "");
    });
    if (!id) return core::fail(fmt::format("Failed to create automation: {}", id.error()));
    logger()->info("✅ Created agent mode automation with ID: {}", *id);
    return SyntheticGenerationResponse{.success = true, .automation_id = *id, .generated_name = name};
}

}  // namespace engine::synthetic_automation
