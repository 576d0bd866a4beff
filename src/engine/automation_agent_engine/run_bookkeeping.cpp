/*
 * Keeps the database rows and events that frame a run: closing the execution run, finishing step
 * rows, billing usage, and reporting stops and progress. Each close goes through
 * close_run_and_forget_step. It reads and changes RUN_CLOSING under CURRENT_EXECUTION_RUN_ID's
 * lock, so once claim_completion_unless_stopped claims completion, only "completed" can close the
 * run. After the run row closes, the step id is cleared under its own lock. finalize_execution_run
 * then also closes the log file, while the keeping-log variant leaves it open. Repository failures
 * are logged, not returned.
 */
#include "engine/automation_agent_engine/run_bookkeeping.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/guarded.hpp"
#include "core/text_cut.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/usage_meter.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/run_memory_repository.hpp"
#include "repository/run_records.hpp"
#include "repository/run_usage_records.hpp"
#include "settings/access.hpp"

namespace engine::automation_agent_engine {

namespace {

// How the current run closes; guarded by CURRENT_EXECUTION_RUN_ID's lock.
struct RunClosing {
    // Set by a claim and cleared by every close that goes through.
    bool completion_claimed = false;
    // Survives the id reset so last_closed_run_was_stopped can still read it after the run is
    // forgotten.
    std::optional<std::string> last_status;
};

RunClosing& RUN_CLOSING() {
    static RunClosing closing;
    return closing;
}

// Closes the run row and forgets its id; the caller holds CURRENT_EXECUTION_RUN_ID.
void close_held_run(const RunContext& run, std::optional<std::int64_t>& run_id, std::string_view status,
                    const std::optional<std::string>& error_message, const std::optional<std::string>& clipboard) {
    if (run_id) {
        // A given clipboard text wins over the working memory. value_or's argument is evaluated
        // either way, so the memory is copied on every close.
        const std::string memory = clipboard.value_or(copy_of(MEMORY_STORE()));
        auto closed = repository::run_records::close_execution_run(run.store, *run_id, status, error_message, memory);
        if (!closed) logger()->error("Failed to update execution run status: {}", closed.error());
        // Recorded even when the database update failed, so the stopped check follows the status
        // asked for.
        RUN_CLOSING().last_status = std::string(status);
    }
    // The claim is cleared and the id reset even without a run id, so a repeated close changes no
    // row.
    RUN_CLOSING().completion_claimed = false;
    run_id.reset();
}

// Closes the run and forgets it and its step; false, with nothing done, when
// the run's completion is claimed and `status` is another: the completing run
// closes itself, and its log is still being written.
bool close_run_and_forget_step(const RunContext& run, std::string_view status,
                               const std::optional<std::string>& error_message,
                               const std::optional<std::string>& clipboard) {
    {
        auto& run_id = CURRENT_EXECUTION_RUN_ID();
        std::lock_guard lock(run_id.mutex);
        // After a claim, a "stopped" close returns false and leaves the row open, the step id set
        // and the log file open; a "completed" close goes through.
        if (RUN_CLOSING().completion_claimed && status != "completed") return false;
        close_held_run(run, run_id.value, status, error_message, clipboard);
    }
    auto& step_id = CURRENT_STEP_ID();
    std::lock_guard lock(step_id.mutex);
    step_id.value.reset();
    return true;
}

}  // namespace

void finalize_execution_run(const RunContext& run, std::string_view status,
                            const std::optional<std::string>& error_message,
                            const std::optional<std::string>& clipboard) {
    if (close_run_and_forget_step(run, status, error_message, clipboard)) automation_log::close_automation_log_file();
}

void finalize_execution_run_keeping_log(const RunContext& run, std::string_view status,
                                        const std::optional<std::string>& error_message,
                                        const std::optional<std::string>& clipboard) {
    (void)close_run_and_forget_step(run, status, error_message, clipboard);
}

bool claim_completion_unless_stopped(const RunContext& run,
                                     const std::function<void(std::int64_t run_id)>& on_claim) {
    auto& run_id = CURRENT_EXECUTION_RUN_ID();
    std::lock_guard lock(run_id.mutex);
    // The stop is read under the same lock that closes take, so a stop requested before the claim
    // wins and no completion is claimed.
    if (automation_agent_engine::stop_requested(run.stop)) return false;
    if (run_id.value) {
        // on_claim runs while the lock is held and before the flag is set. With no run id, true is
        // returned without calling it.
        on_claim(*run_id.value);
        RUN_CLOSING().completion_claimed = true;
    }
    return true;
}

bool last_closed_run_was_stopped() {
    auto& run_id = CURRENT_EXECUTION_RUN_ID();
    std::lock_guard lock(run_id.mutex);
    // False before any run has closed, since an empty status never equals "stopped".
    return RUN_CLOSING().last_status == "stopped";
}

void finalize_usage_session(const RunContext& run, std::int64_t session_id, bool completed) {
    // The time since the last tick is billed too: without this a run shorter
    // than one tick period would be stored as 0 s.
    if (const auto seconds = billed_seconds(run.clock)) {
        auto stored = repository::run_usage_records::update_usage_seconds(run.store, session_id, *seconds);
        if (!stored) logger()->error("Failed to update usage session progress: {}", stored.error());
    }
    // The provider recorded with the totals is the setting read at close time.
    const std::string provider = settings::access::read_setting_value(run.store, "api_choice");
    entity::token_usage::TokenUsage usage;
    {
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        // Without a session the totals are stored as a default TokenUsage.
        if (slot.session) usage = slot.session->usage;
    }
    // Each of the three writes is attempted even if an earlier one failed; failures are only
    // logged.
    auto totals = repository::run_usage_records::store_usage_totals(run.store, session_id, usage, provider);
    if (!totals) logger()->error("Failed to record session tokens: {}", totals.error());
    auto closed = repository::run_usage_records::close_usage_session(run.store, session_id, completed);
    if (!closed)
        logger()->error("Failed to {} usage session: {}", completed ? "complete" : "cancel", closed.error());
}

void finish_step_row(const RunContext& run, std::optional<std::int64_t> step_id,
                     const std::optional<std::string>& failure) {
    if (!step_id) return;
    // The failure text is stored cut by text_cut::echo.
    auto set = failure ? repository::run_records::set_step_failed(run.store, *step_id,
                                                                  core::text_cut::echo(*failure))
                       : repository::run_records::set_step_status(run.store, *step_id, "completed");
    if (!set) logger()->warn("Failed to update step status: {}", set.error());
}

void report_cut_short_step(const RunContext& run, std::optional<std::int64_t> step_id,
                           const types::AgentAction& action, std::string_view outcome) {
    // A wait ends early only for a stop, and the loop ends next: say here how long it waited.
    if (action.action_type != types::ActionType::WaitTime || !stop_requested(run.stop)) return;
    automation_log::log_and_file("INFO", fmt::format("Step cut short by a stop: {}", outcome));
    // The log line is written even when there is no step row to note.
    if (!step_id) return;
    if (auto noted = repository::run_records::complete_step_with_note(run.store, *step_id, outcome); !noted)
        logger()->warn("Failed to note the step's outcome: {}", noted.error());
}

void emit_automation_stopped(const RunContext& run) {
    std::string memory;
    {
        auto& store = MEMORY_STORE();
        std::lock_guard lock(store.mutex);
        memory = store.value;
    }
    run.events.emit("automation_stopped",
                    {{"clipboard", memory.empty() ? nlohmann::json() : nlohmann::json(memory)}});
}

core::Result<void> update_execution_progress(const RunContext& run, const std::optional<std::string>& message,
                                             float progress) {
    // Any progress other than exactly 100 returns success without emitting.
    if (progress != 100.0f) return {};
    run.events.emit("playback_status",
                    {{"isPlaying", false},
                     {"progress", 100.0},
                     {"statusMessage", message ? nlohmann::json(*message) : nlohmann::json()}});
    return {};
}

std::optional<std::string> load_long_term_memory_for_run(const RunContext& run, std::int64_t run_id) {
    auto text = run.store.db([&](SQLite::Database& db) {
        return repository::run_memory_repository::get_concatenated_oldest_first(db, run_id);
    });
    if (!text) {
        logger()->warn("Failed to load long-term memory for run {}: {:?}", run_id, text.error());
        return std::nullopt;
    }
    // An empty concatenation is treated like a failed load: the run starts with no long-term
    // memory.
    if (text->empty()) return std::nullopt;
    return std::move(*text);
}

std::vector<std::string> get_installed_apps() {
    return {"Google Chrome", "Safari", "Microsoft Excel", "Microsoft Word", "Finder", "Notes", "Terminal"};
}

}  // namespace engine::automation_agent_engine
