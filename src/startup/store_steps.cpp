#include "startup/store_steps.hpp"

#include <SQLiteCpp/Database.h>

#include "configuration/database.hpp"
#include "configuration/default_roles.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "engine/provider_config/apply_model_settings.hpp"
#include "repository/automation_execution_repository.hpp"
#include "settings/credential_migration.hpp"
#include "startup/backends.hpp"
#include "startup/pending_closes.hpp"
#include "startup/slot_places.hpp"
#include "startup/module_log.hpp"

namespace startup {
namespace {

core::Result<SQLite::Database*> opened_database(SetupContext& c) {
    if (!c.database) return core::fail("The database is not open");
    return c.database.get();
}

}  // namespace

core::Result<void> open_database(SetupContext& c) {
    c.database = TRY(configuration::database::initialize_database(c.shell.app_data_dir()));
    // Found at each start of a run: nothing else needs the slot.
    engine::automation_agent_engine::share_run_slot_across_processes(
        [data = c.shell.app_data_dir()] { return run_slot_place(data); });
    init_secret_store();
    auto moved = settings::credential_migration::move_credentials_to_secret_store(*c.database);
    if (!moved) log()->error("Failed to move credentials into the secret store: {}", moved.error());
    return {};
}

// A run still marked "running" is stale only when no process runs one: another
// process sharing the data folder may be executing it right now, and where the
// slot cannot be checked, one may be.
core::Result<void> interrupt_stale_runs(SetupContext& c) {
    auto* db = TRY(opened_database(c));
    const auto checked = engine::automation_agent_engine::while_no_run_anywhere([&] {
        auto cleaned = repository::automation_execution_repository::cleanup_stale_running_executions(*db);
        if (!cleaned) log()->error("Failed to clean up stale running executions: {}", cleaned.error());
    });
    if (!checked)
        log()->warn("The run slot of this data folder cannot be checked; its runs are left running: {}",
                    checked.error());
    else if (!*checked)
        log()->info("Another process runs an automation in this data folder; its runs are left running");
    return {};
}

core::Result<void> seed_roles(SetupContext& c) {
    configuration::default_roles::seed_default_roles(*TRY(opened_database(c)));
    return {};
}

core::Result<void> share_connection(SetupContext& c) {
    TRY(opened_database(c));
    if (!c.app_state) return core::fail("The managed application state is missing");
    c.app_state->set_connection(std::move(c.database));
    retry_pending_closes_on_a_timer(c.app_state, core::runtime());
    return {};
}

core::Result<void> apply_model_settings(SetupContext& c) {
    if (!c.app_state) return core::fail("The managed application state is missing");
    engine::provider_config::migrate_and_apply_model_settings(*c.app_state);
    return {};
}

}  // namespace startup
