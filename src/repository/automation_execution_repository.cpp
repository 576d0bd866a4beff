#include "repository/automation_execution_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <map>

#include "core/log.hpp"
#include "core/time.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::automation_execution_repository {
namespace {

using entity::automation_execution::AutomationExecutionStep;

constexpr const char* kRunColumns =
    "id, automation_id, started_at, completed_at, status, additional_instructions, error_message, clipboard, "
    "completion_message, created_at";

const auto& logger() {
    static auto log = core::logger_for("Vestrel::repository::automation_execution_repository");
    return log;
}

// Steps still "executing" when their run is closed never reached their end:
// they fail with the run's reason. `runs` is an SQL condition on the run rows
// (its parameters from ?2 on; ?1 is the reason).
SQLite::Statement failing_unfinished_steps(SQLite::Database& db, std::string_view runs,
                                           const std::string& reason) {
    SQLite::Statement update(db,
                             fmt::format("UPDATE automation_execution_steps SET status = 'failed', "
                                         "error_message = ?1 WHERE status = 'executing' AND execution_run_id "
                                         "IN (SELECT id FROM automation_execution_runs WHERE {})",
                                         runs));
    update.bind(1, reason);
    return update;
}

}  // namespace

std::string unfinished_step_reason(std::string_view status, const std::optional<std::string>& error_message) {
    if (error_message) return *error_message;
    return fmt::format("Run {} before this step finished", status);
}

core::Result<std::int64_t> create_execution_run(SQLite::Database& db, std::int64_t automation_id,
                                                const std::optional<std::string>& additional_instructions) {
    return guarded([&] {
        const std::string now = core::time::now_rfc3339_utc();
        SQLite::Statement insert(db,
                                 "INSERT INTO automation_execution_runs (automation_id, started_at, status, "
                                 "additional_instructions, created_at) VALUES (:automation_id, :started_at, "
                                 ":status, :additional_instructions, :created_at)");
        bind_fields(insert, AutomationExecutionRun{.automation_id = automation_id,
                                                   .started_at = now,
                                                   .status = "running",
                                                   .additional_instructions = additional_instructions,
                                                   .created_at = now});
        insert.exec();
        return db.getLastInsertRowid();
    });
}

core::Result<void> update_execution_run_status_with_clipboard(SQLite::Database& db, std::int64_t run_id,
                                                              std::string_view status,
                                                              const std::optional<std::string>& error_message,
                                                              const std::optional<std::string>& clipboard) {
    const bool closing = status != "running";
    return guarded([&] {
        // A savepoint, not a transaction: callers may already hold one.
        SQLite::Savepoint both(db, "close_run");
        if (closing) {
            auto steps =
                failing_unfinished_steps(db, "id = ?2", unfinished_step_reason(status, error_message));
            steps.bind(2, run_id);
            steps.exec();
        }
        SQLite::Statement update(db,
                                 "UPDATE automation_execution_runs SET status = :status, completed_at = :completed_at, "
                                 "error_message = :error_message, clipboard = :clipboard WHERE id = :id");
        bind_fields(update,
                    AutomationExecutionRun{
                        .id = run_id,
                        .completed_at = closing ? std::optional(core::time::now_rfc3339_utc()) : std::nullopt,
                        .status = std::string(status),
                        .error_message = error_message,
                        .clipboard = clipboard});
        update.exec();
        both.release();
    });
}

core::Result<int> update_completion_message(SQLite::Database& db, std::int64_t run_id, std::string_view message) {
    return guarded([&] {
        SQLite::Statement update(db,
                                 "UPDATE automation_execution_runs\n"
                                 "         SET completion_message = :completion_message\n"
                                 "         WHERE id = :id");
        bind_fields(update, AutomationExecutionRun{.id = run_id, .completion_message = std::string(message)});
        return update.exec();
    });
}

core::Result<std::int64_t> create_execution_step_with_type(SQLite::Database& db, std::int64_t run_id,
                                                           std::int32_t step_number,
                                                           const std::optional<std::string>& explanation,
                                                           const std::optional<std::string>& next_step,
                                                           std::string_view status, std::string_view step_type) {
    return guarded([&] {
        const std::string now = core::time::now_rfc3339_utc();
        SQLite::Statement insert(db,
                                 "INSERT INTO automation_execution_steps (execution_run_id, step_number, "
                                 "timestamp, explanation, next_step, status, created_at, step_type) "
                                 "VALUES (:execution_run_id, :step_number, :timestamp, :explanation, :next_step, "
                                 ":status, :created_at, :step_type)");
        bind_fields(insert, AutomationExecutionStep{.execution_run_id = run_id,
                                                    .step_number = step_number,
                                                    .timestamp = now,
                                                    .explanation = explanation,
                                                    .next_step = next_step,
                                                    .status = std::string(status),
                                                    .created_at = now,
                                                    .step_type = std::string(step_type)});
        insert.exec();
        return db.getLastInsertRowid();
    });
}

core::Result<std::vector<AutomationExecutionRun>> get_execution_runs_by_automation(SQLite::Database& db,
                                                                                  std::int64_t automation_id) {
    return guarded([&] {
        SQLite::Statement query(db, std::string("SELECT ") + kRunColumns +
                                        " FROM automation_execution_runs WHERE automation_id = ?1 "
                                        "ORDER BY started_at DESC");
        query.bind(1, automation_id);
        std::vector<AutomationExecutionRun> runs;
        while (query.executeStep()) runs.push_back(rows::read<AutomationExecutionRun>(query));
        return runs;
    });
}

core::Result<std::pair<std::vector<ExecutionRunWithSteps>, std::int64_t>> get_paginated_execution_runs_with_steps(
    SQLite::Database& db, std::int32_t limit, std::int32_t offset) {
    return guarded([&] {
        SQLite::Statement count(db,
                                "SELECT COUNT(*) FROM automation_execution_runs r "
                                "JOIN automations a ON r.automation_id = a.id");
        count.executeStep();
        const std::int64_t total = count.getColumn(0).getInt64();

        SQLite::Statement page(db,
                               "SELECT r.id, r.automation_id, r.started_at, r.completed_at, r.status, "
                               "r.additional_instructions, r.error_message, r.clipboard, r.completion_message, "
                               "r.created_at, a.name as automation_name FROM automation_execution_runs r "
                               "JOIN automations a ON r.automation_id = a.id "
                               "ORDER BY r.started_at DESC LIMIT ?1 OFFSET ?2");
        page.bind(1, limit);
        page.bind(2, offset);
        std::vector<ExecutionRunWithSteps> runs;
        while (page.executeStep()) {
            ExecutionRunWithSteps entry;
            entry.run = rows::read<AutomationExecutionRun>(page);
            rows::read_column(page, "automation_name", rows::Nulls::as_empty, entry.automation_name);
            runs.push_back(std::move(entry));
        }
        if (runs.empty()) return std::pair{std::move(runs), total};

        SQLite::Statement steps(db,
                                "SELECT id, execution_run_id, step_number, timestamp, explanation, next_step, "
                                "status, error_message, created_at, step_type FROM automation_execution_steps "
                                "WHERE execution_run_id IN (" +
                                    placeholders(runs.size()) + ") ORDER BY execution_run_id, step_number ASC");
        for (std::size_t i = 0; i < runs.size(); ++i) steps.bind(static_cast<int>(i + 1), runs[i].run.id);
        std::map<std::int64_t, std::vector<AutomationExecutionStep>> by_run;
        while (steps.executeStep()) {
            auto step = rows::read<AutomationExecutionStep>(steps);
            by_run[step.execution_run_id].push_back(std::move(step));
        }
        for (auto& entry : runs)
            if (auto it = by_run.find(entry.run.id); it != by_run.end()) entry.steps = std::move(it->second);
        return std::pair{std::move(runs), total};
    });
}

core::Result<std::optional<AutomationExecutionRun>> get_execution_run_by_id(SQLite::Database& db,
                                                                            std::int64_t run_id) {
    return guarded([&]() -> std::optional<AutomationExecutionRun> {
        SQLite::Statement query(db, std::string("SELECT ") + kRunColumns +
                                        " FROM automation_execution_runs WHERE id = ?1 LIMIT 1");
        query.bind(1, run_id);
        if (!query.executeStep()) return std::nullopt;
        return rows::read<AutomationExecutionRun>(query);
    });
}

core::Result<int> cleanup_stale_running_executions(SQLite::Database& db,
                                                   const std::vector<std::int64_t>& live_run_ids) {
    return guarded([&] {
        SQLite::Savepoint both(db, "clean_stale_runs");
        // Both statements bind the live runs from ?3 on.
        std::string stale = "status = 'running'";
        if (!live_run_ids.empty()) stale += " AND id NOT IN (" + placeholders(live_run_ids.size(), 3) + ")";
        const auto bind_live = [&](SQLite::Statement& statement) {
            for (std::size_t i = 0; i < live_run_ids.size(); ++i)
                statement.bind(static_cast<int>(i + 3), live_run_ids[i]);
        };
        auto steps = failing_unfinished_steps(db, stale, std::string(kInterruptedMessage));
        bind_live(steps);
        steps.exec();
        SQLite::Statement update(
            db,
            "UPDATE automation_execution_runs SET status = 'interrupted', completed_at = ?1, "
            "error_message = ?2 WHERE " +
                stale);
        update.bind(1, core::time::now_rfc3339_utc());
        update.bind(2, std::string(kInterruptedMessage));
        bind_live(update);
        const int changed = update.exec();
        both.release();
        if (changed > 0) logger()->info("Cleaned up {} stale running executions", changed);
        return changed;
    });
}

core::Result<void> delete_execution_run(SQLite::Database& db, std::int64_t run_id) {
    const int deleted = TRY(guarded([&] {
        SQLite::Statement remove(db, "DELETE FROM automation_execution_runs WHERE id = ?1");
        remove.bind(1, run_id);
        return remove.exec();
    }));
    if (deleted > 0) logger()->info("Deleted execution run {} and its steps", run_id);
    return {};
}

core::Result<std::int32_t> get_step_count(SQLite::Database& db, std::int64_t run_id) {
    return guarded([&] {
        SQLite::Statement count(db, "SELECT COUNT(*) FROM automation_execution_steps WHERE execution_run_id = ?1");
        count.bind(1, run_id);
        count.executeStep();
        return count.getColumn(0).getInt();
    });
}

}  // namespace repository::automation_execution_repository
