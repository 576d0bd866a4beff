#pragma once
// Runs of automations and their steps: opening and closing runs, writing steps,
// the run history, and closing runs left "running" by an earlier process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "entity/automation_execution.hpp"

namespace SQLite {
class Database;
}

namespace repository::automation_execution_repository {

using entity::automation_execution::AutomationExecutionRun;
using entity::automation_execution::ExecutionRunWithSteps;

inline constexpr std::string_view kInterruptedMessage = "Task interrupted (app was restarted)";

// A new run with status 'running'; started_at = created_at = now (UTC).
core::Result<std::int64_t> create_execution_run(SQLite::Database& db, std::int64_t automation_id,
                                                const std::optional<std::string>& additional_instructions);

// Sets the status, error message and clipboard; completed_at becomes now, or NULL
// when the status is exactly "running". A run closed (any other status) closes
// its steps still "executing" with it: "failed", with the run's error message,
// or "Run {status} before this step finished" when it has none.
core::Result<void> update_execution_run_status_with_clipboard(SQLite::Database& db, std::int64_t run_id,
                                                              std::string_view status,
                                                              const std::optional<std::string>& error_message,
                                                              const std::optional<std::string>& clipboard);

// Why a step still "executing" fails with its run's close: the run's error
// message, or "Run {status} before this step finished" when it has none.
std::string unfinished_step_reason(std::string_view status, const std::optional<std::string>& error_message);

// Returns the number of rows changed (0 for an unknown run).
core::Result<int> update_completion_message(SQLite::Database& db, std::int64_t run_id, std::string_view message);

// timestamp = created_at = now (UTC); returns the new step id.
core::Result<std::int64_t> create_execution_step_with_type(SQLite::Database& db, std::int64_t run_id,
                                                           std::int32_t step_number,
                                                           const std::optional<std::string>& explanation,
                                                           const std::optional<std::string>& next_step,
                                                           std::string_view status, std::string_view step_type);

core::Result<std::vector<AutomationExecutionRun>> get_execution_runs_by_automation(SQLite::Database& db,
                                                                                  std::int64_t automation_id);

// Newest runs first with their steps; total = runs whose automation exists.
// Three statements whatever the page size.
core::Result<std::pair<std::vector<ExecutionRunWithSteps>, std::int64_t>> get_paginated_execution_runs_with_steps(
    SQLite::Database& db, std::int32_t limit, std::int32_t offset);

core::Result<std::optional<AutomationExecutionRun>> get_execution_run_by_id(SQLite::Database& db,
                                                                            std::int64_t run_id);

// Marks the 'running' runs interrupted, except those in `live_run_ids` (runs that
// a loop of this process is still executing), and fails their steps still
// "executing" with kInterruptedMessage. Returns the number of runs changed.
core::Result<int> cleanup_stale_running_executions(SQLite::Database& db,
                                                   const std::vector<std::int64_t>& live_run_ids = {});

// Deletes the run; its steps, run memory and extracted data go with it by the
// store's cascading keys. No row is no error.
core::Result<void> delete_execution_run(SQLite::Database& db, std::int64_t run_id);

core::Result<std::int32_t> get_step_count(SQLite::Database& db, std::int64_t run_id);

}  // namespace repository::automation_execution_repository
