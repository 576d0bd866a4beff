/*
 * Appends a run's working-memory notes to automation_run_memory_log and reads them back joined
 * into one text. Both operations run inside guarded, and their failure comes back as the Result's
 * error.
 */
#include "repository/run_memory_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/log.hpp"
#include "core/typed_secrets.hpp"
#include "repository/sql_result.hpp"

namespace repository::run_memory_repository {

core::Result<std::int64_t> insert_entry(SQLite::Database& db, std::int64_t execution_run_id,
                                        std::string_view content) {
    return guarded([&] {
        SQLite::Statement insert(db,
                                 "INSERT INTO automation_run_memory_log (execution_run_id, content)\n"
                                 "         VALUES (?1, ?2)");
        insert.bind(1, execution_run_id);
        // A memory entry may quote the model's words: a secret typed in the run is masked.
        insert.bind(2, core::typed_secrets::masked(content));
        insert.exec();
        const std::int64_t id = db.getLastInsertRowid();
        // Built once, on the first insert, and shared by later calls.
        static auto log = core::logger_for("Vestrel::repository::run_memory_repository");
        log->info("Logged memory entry {} for run {} ({} chars)", id, execution_run_id, content.size());
        return id;
    });
}

core::Result<std::string> get_concatenated_oldest_first(SQLite::Database& db, std::int64_t execution_run_id) {
    return guarded([&] {
        SQLite::Statement query(db,
                                "SELECT content FROM automation_run_memory_log\n"
                                "         WHERE execution_run_id = ?1\n"
                                "         ORDER BY id ASC");
        query.bind(1, execution_run_id);
        std::string joined;
        // The separator goes before every note except the first. Notes "a" and "b" give
        // "a\n---\nb", a single note comes back unchanged, and no notes give the empty string.
        bool first = true;
        while (query.executeStep()) {
            if (!first) joined += "\n---\n";
            joined += query.getColumn(0).getString();
            first = false;
        }
        return joined;
    });
}

}  // namespace repository::run_memory_repository
