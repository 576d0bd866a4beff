/*
 * Inserts and closes rows of cloud_execution_runs, each in one guarded statement. insert_cloud_run
 * creates a row in status 'running', and finish_cloud_run later sets its final status. Both stamp
 * the time with the current local time. The texts given to finish_cloud_run are stored exactly as
 * passed, with no masking or serialization done here.
 */
#include "repository/cloud_run_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/time.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::cloud_run_repository {

// The row starts with last_seen_step_index at 0, and the returned id is the rowid of this insert.
core::Result<std::int64_t> insert_cloud_run(SQLite::Database& db, const DelegatedRun& run) {
    return guarded([&] {
        SQLite::Statement insert(db,
                                 "INSERT INTO cloud_execution_runs\n"
                                 "            (automation_id, proxy_execution_run_id, vm_ip, hostname, status, "
                                 "started_at, parent_local_run_id, last_seen_step_index)\n"
                                 "         VALUES (?, ?, ?, ?, 'running', ?, ?, 0)");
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

// The returned count is 0 when no row has the id. completion_message and extracted_data are
// written as given.
core::Result<int> finish_cloud_run(SQLite::Database& db, std::int64_t id, const std::string& status,
                                   const std::optional<std::string>& completion_message,
                                   const std::optional<std::string>& extracted_data) {
    return guarded([&] {
        SQLite::Statement update(db,
                                 "UPDATE cloud_execution_runs\n"
                                 "             SET status = ?, completed_at = ?, completion_message = ?, "
                                 "extracted_data = ?\n             WHERE id = ?");
        bind_value(update, 1, status);
        bind_value(update, 2, core::time::now_rfc3339_local());
        bind_value(update, 3, completion_message);
        bind_value(update, 4, extracted_data);
        bind_value(update, 5, id);
        return update.exec();
    });
}

}  // namespace repository::cloud_run_repository
