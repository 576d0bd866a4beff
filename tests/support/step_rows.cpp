/*
 * Reads step statuses and errors with SQLiteCpp in id order.
 */
#include "support/step_rows.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace test_support {

std::vector<StepRow> step_rows(SQLite::Database& db, std::optional<std::int64_t> run_id) {
    // Left unbound, ?1 is NULL and the WHERE matches every row; once bound, it keeps only that
    // run's steps.
    SQLite::Statement query(db, "SELECT status, error_message FROM automation_execution_steps "
                                "WHERE ?1 IS NULL OR execution_run_id = ?1 ORDER BY id");
    if (run_id) query.bind(1, *run_id);
    std::vector<StepRow> rows;
    while (query.executeStep()) {
        // A NULL error_message becomes nullopt, not an empty string.
        const auto error = query.getColumn(1);
        rows.push_back({query.getColumn(0).getString(),
                        error.isNull() ? std::nullopt : std::optional(error.getString())});
    }
    return rows;
}

}  // namespace test_support
