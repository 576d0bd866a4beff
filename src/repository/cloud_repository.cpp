/*
 * Writes the cloud-delegation columns of automations and the rows of cloud_execution_runs, each in
 * a single guarded statement. Updates to automations also set updated_at to the current local
 * time. A run row is inserted as running, and mark_cloud_run_terminal later closes it. Before that
 * final write, typed secrets are masked in the completion message and in a serialized copy of the
 * extracted data.
 */
#include "repository/cloud_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "core/typed_secrets.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::cloud_repository {

// The returned count is what shows whether the automation existed.
core::Result<int> set_cloud_automation_id(SQLite::Database& db, std::int64_t automation_id,
                                          std::int64_t cloud_automation_id) {
    return guarded([&] {
        SQLite::Statement update(db, "UPDATE automations SET cloud_automation_id = ?, updated_at = ? WHERE id = ?");
        bind_value(update, 1, cloud_automation_id);
        bind_value(update, 2, core::time::now_rfc3339_local());
        bind_value(update, 3, automation_id);
        return update.exec();
    });
}

core::Result<int> set_execution_target(SQLite::Database& db, std::int64_t automation_id, const std::string& target,
                                       bool save_browser_profile) {
    return guarded([&] {
        SQLite::Statement update(
            db, "UPDATE automations SET execution_target = ?, save_browser_profile = ?, updated_at = ? WHERE id = ?");
        bind_value(update, 1, target);
        // The flag is stored as the integer 1 or 0.
        bind_value(update, 2, save_browser_profile ? 1 : 0);
        bind_value(update, 3, core::time::now_rfc3339_local());
        bind_value(update, 4, automation_id);
        return update.exec();
    });
}

// Each new row starts in status 'running' with last_seen_step_index at 0, and started_at set to
// the current local time.
core::Result<std::int64_t> insert_cloud_run(SQLite::Database& db, const CloudRunStart& run) {
    return guarded([&] {
        SQLite::Statement insert(db,
                                 "INSERT INTO cloud_execution_runs (automation_id, proxy_execution_run_id, vm_ip, "
                                 "hostname, status, started_at, parent_local_run_id, last_seen_step_index) "
                                 "VALUES (?, ?, ?, ?, 'running', ?, ?, 0)");
        bind_value(insert, 1, run.automation_id);
        bind_value(insert, 2, run.proxy_execution_run_id);
        bind_value(insert, 3, run.vm_ip);
        bind_value(insert, 4, run.hostname);
        bind_value(insert, 5, core::time::now_rfc3339_local());
        bind_value(insert, 6, run.parent_local_run_id);
        insert.exec();
        return db.getLastInsertRowid();
    });
}

core::Result<void> mark_cloud_run_terminal(SQLite::Database& db, std::int64_t id, const std::string& status,
                                           const std::string& completion_message,
                                           const std::optional<nlohmann::json>& extracted_data) {
    // The JSON is masked and serialized before the statement is prepared. Only the copy is
    // changed, so the caller's extracted_data stays as it was.
    std::optional<std::string> data;
    if (extracted_data) {
        nlohmann::json shown = *extracted_data;
        core::typed_secrets::mask_outside_data(shown);
        // This produces compact output with no indentation and non-ASCII characters kept as UTF-8.
        // Invalid UTF-8 is replaced with U+FFFD instead of making dump throw.
        data = shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return guarded([&] {
        SQLite::Statement update(db,
                                 "UPDATE cloud_execution_runs SET status = ?, completed_at = ?, completion_message = ?, "
                                 "extracted_data = ? WHERE id = ?");
        bind_value(update, 1, status);
        bind_value(update, 2, core::time::now_rfc3339_local());
        bind_value(update, 3, core::typed_secrets::masked(completion_message));
        // When no extracted data is given, data stays an empty optional.
        bind_value(update, 4, data);
        bind_value(update, 5, id);
        update.exec();
    });
}

}  // namespace repository::cloud_repository
