#pragma once
// The run's books: closing the execution run and the usage session, the
// progress notice the front end gets at the end, the run's long-term memory and
// the applications offered to the planner.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// Closes the run row (status, completion time, error, and `clipboard`, else the
// working memory, as its clipboard) while CURRENT_EXECUTION_RUN_ID is held,
// clears the run and step ids and closes the run log. A second call only clears
// and closes again. Once the run's completion is claimed (below), a close with
// another status leaves the run alone: a stop that comes later cannot undo it.
void finalize_execution_run(const RunContext& run, std::string_view status,
                            const std::optional<std::string>& error_message,
                            const std::optional<std::string>& clipboard = std::nullopt);

// The same, leaving the run log open for what the run writes after its row is
// closed (agent mode's task data extraction); the run closes it after that.
void finalize_execution_run_keeping_log(const RunContext& run, std::string_view status,
                                        const std::optional<std::string>& error_message,
                                        const std::optional<std::string>& clipboard);

// Claims the run's completion unless a stop has come: then nothing is written
// and the answer is false. A stop closes the run through finalize_execution_run
// after its token is set, and the check here holds the same lock, so exactly one
// of the two decides the run: never a completion announced for a stopped run.
// The caller then closes the run with "completed". `on_claim` (given the run
// id) runs under that lock; it must not call out.
bool claim_completion_unless_stopped(const RunContext& run,
                                     const std::function<void(std::int64_t run_id)>& on_claim);

// Whether the last closed run was closed as stopped (by its first close). A run
// task asks once its run has returned: it tells a stopped run from a completed one.
bool last_closed_run_was_stopped();

// Stores the billed seconds, the run conversation's token counts and the
// provider in the session's row and closes it as 'completed' or 'cancelled'.
// Called while CURRENT_USAGE_SESSION_ID is held, so it never takes that lock.
void finalize_usage_session(const RunContext& run, std::int64_t session_id, bool completed);

// Ends an action step's row: "completed" without a failure; otherwise "failed"
// with the failure in its error_message, where the front end shows it (an
// echo: a failure may quote the reply). Nothing happens without a row, nor to
// a row that has ended already (its run's close by a stop fails it): the
// first end recorded stays.
void finish_step_row(const RunContext& run, std::optional<std::int64_t> step_id,
                     const std::optional<std::string>& failure);

// When a stop has cut `action` short, what it managed (its outcome: how long a
// wait waited) reaches the step's row (its error_message; the row ends
// "completed", as its action did, in the same write, so the stop command's close
// of the run cannot replace the outcome) and the run log. The step's one
// "automation_step" event has gone out already. Called by both loops right
// after the action succeeded; nothing happens for other actions or without a stop.
void report_cut_short_step(const RunContext& run, std::optional<std::int64_t> step_id,
                           const types::AgentAction& action, std::string_view outcome);

// "automation_stopped" with the working-memory text as its clipboard (null when empty).
void emit_automation_stopped(const RunContext& run);

// Only a report of exactly 100 reaches the front end, as "playback_status".
core::Result<void> update_execution_progress(const RunContext& run, const std::optional<std::string>& message,
                                             float progress);

// The run's long-term memory entries, oldest first, joined by "\n---\n"; none
// when there are none or they cannot be read.
std::optional<std::string> load_long_term_memory_for_run(const RunContext& run, std::int64_t run_id);

// A fixed list; nothing is probed on the machine.
std::vector<std::string> get_installed_apps();

}  // namespace engine::automation_agent_engine
