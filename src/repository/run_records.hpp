#pragma once
// The trail a run leaves in the store: its run row and its step rows. Each
// operation takes the shared connection's lock for its one statement or
// repository call and hands back the store's error unchanged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "entity/automation_execution.hpp"

namespace repository::run_records {

using configuration::state::ServiceAccess;
using entity::automation_execution::AutomationExecutionStep;
using entity::automation_execution::ExecutionRunWithSteps;

// Run rows. Opening and reopening make the run live in this process; closing
// (with any status but "running") ends that.
core::Result<std::int64_t> open_execution_run(const ServiceAccess& app, std::int64_t automation_id,
                                              const std::optional<std::string>& additional_instructions);
// Marks interrupted the runs still "running" that no run of this process owns: a
// run opened (or reopened) here stays live until it is closed here, so a run in
// progress is never interrupted by another run's start, even one opened while
// the clean-up runs (the two are serialised).
core::Result<int> clean_stale_runs(const ServiceAccess& app);
// Tests that start over with a fresh store forget the runs of earlier tests.
void forget_live_runs_for_tests();
// An empty working memory is stored as a NULL clipboard. A closing write that
// fails (a full disk) is kept and written again: before the next run opens, at
// the stale-run clean-up and at each retry_pending_closes.
core::Result<void> close_execution_run(const ServiceAccess& app, std::int64_t run_id, std::string_view status,
                                       const std::optional<std::string>& error_message,
                                       std::string_view working_memory);
// Writes the kept closes; returns how many are still pending.
std::size_t retry_pending_closes(const ServiceAccess& app);
// `hook` (one per process; empty for none) is called each time a failed closing
// write is kept, on the closing thread with no lock of the run records held.
void on_close_kept(std::function<void()> hook);
// Returns the number of rows changed (0 for an unknown run).
core::Result<int> mark_run_completed(const ServiceAccess& app, std::int64_t run_id);
core::Result<int> store_completion_message(const ServiceAccess& app, std::int64_t run_id, std::string_view message);
// Back to "running" for a continuation: completed_at, error_message and
// completion_message are cleared, the clipboard stays.
core::Result<void> reopen_execution_run(const ServiceAccess& app, std::int64_t run_id);
// Reopens the run and stores `prompt` as a "user_prompt" step numbered after
// the run's steps, in one transaction: a failure leaves the row as it was.
// Returns the prompt's step number. Errors say which stage failed: "Failed to
// reopen execution run: ", "Failed to get step count: " or "Failed to store
// continuation prompt: " and the store's text.
core::Result<std::int32_t> reopen_with_prompt(const ServiceAccess& app, std::int64_t run_id, std::string_view prompt);

// Succeeds when the run exists and belongs to the automation; otherwise
// "Execution run {run} not found" or "Execution run {run} belongs to another
// automation ({owner}), not to {automation}", or the store's error.
core::Result<void> check_run_of_automation(const ServiceAccess& app, std::int64_t run_id,
                                           std::int64_t automation_id);
// As check_run_of_automation, but a run that does not exist passes.
core::Result<void> check_run_not_of_another_automation(const ServiceAccess& app, std::int64_t run_id,
                                                       std::int64_t automation_id);

// Step rows; each returns the new step id.
core::Result<std::int64_t> record_action_step(const ServiceAccess& app, std::int64_t run_id, std::int32_t step_number,
                                              const std::optional<std::string>& explanation,
                                              const std::optional<std::string>& next_step);
// A step's end is written once: each of these ends a step still "executing"
// and changes nothing otherwise (0 rows), so the first end recorded stays,
// whether the step's own or its run's close, which fails the steps still
// executing. Once its action has run, an action step's status becomes
// "completed" or "failed".
core::Result<int> set_step_status(const ServiceAccess& app, std::int64_t step_id, std::string_view status);
// A step whose action failed or was not carried out: "failed", with why in the
// row's error_message.
core::Result<int> set_step_failed(const ServiceAccess& app, std::int64_t step_id, std::string_view reason);
// A step whose action ran and reports more than that (a wait a stop cut short):
// "completed", with the report in the row's error_message, written together.
// The one end that may follow another: it replaces the failure a stop's close
// of the run wrote ("Run stopped before this step finished"), so the report
// stands whether the close comes before or after.
core::Result<int> complete_step_with_note(const ServiceAccess& app, std::int64_t step_id,
                                          std::string_view note);
// Stored as `last_step_number` + 1, right after the last action.
core::Result<std::int64_t> record_completion_step(const ServiceAccess& app, std::int64_t run_id,
                                                  std::int32_t last_step_number, std::string_view text);
core::Result<std::int64_t> record_plan_review_step(const ServiceAccess& app, std::int64_t run_id,
                                                   std::int32_t step_number, std::string_view review);
// Always step 1: a direct response is the whole run.
core::Result<std::int64_t> record_direct_response_step(const ServiceAccess& app, std::int64_t run_id,
                                                       std::string_view response);
core::Result<std::int64_t> record_user_prompt_step(const ServiceAccess& app, std::int64_t run_id,
                                                   std::int32_t step_number, std::string_view prompt);
// Stored as `prompt_step_number` + 1, right after the question it answers.
core::Result<std::int64_t> record_quick_reply_step(const ServiceAccess& app, std::int64_t run_id,
                                                   std::int32_t prompt_step_number, std::string_view reply);

// Step reads.
core::Result<std::int32_t> count_run_steps(const ServiceAccess& app, std::int64_t run_id);
// Ordered by step number.
core::Result<std::vector<AutomationExecutionStep>> list_run_steps(const ServiceAccess& app, std::int64_t run_id);
// The newest `limit` runs with their steps.
core::Result<std::vector<ExecutionRunWithSteps>> list_recent_runs(const ServiceAccess& app, std::int32_t limit);

}  // namespace repository::run_records
