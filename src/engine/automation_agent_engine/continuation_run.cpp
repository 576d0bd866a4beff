/*
 * Carries an ended execution run on under its existing row. The public entry points either take
 * the run slot or use a lease the caller holds, then copy the context with the lease's stop token
 * and hand it to continue_run. continue_run resets the re-plan count, restores the saved memory,
 * sets the objective override and makes the row current first, so give_up can close the row as
 * failed from any later step. It then loads the automation, opens the usage books, numbers on from
 * the row's step count, stores fresh run state, opens a new model session on a continuation prompt
 * and runs the step loop.
 */
#include "engine/automation_agent_engine/continuation_run.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/guarded.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "engine/automation_agent_engine/automation_row.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "engine/automation_agent_engine/usage_books.hpp"
#include "engine/automation_agent_synthetic_prompt/automation_agent_synthetic_prompt.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/cloud_commands/cloud_policy.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/run_records.hpp"

namespace engine::automation_agent_engine {
namespace {

// Reads the run row through the store's database callback; it is consulted only when no long-term
// memory was found.
std::optional<std::string> stored_clipboard(const RunContext& run, std::int64_t run_id) {
    auto row = run.store.db([&](SQLite::Database& db) {
        return repository::automation_execution_repository::get_execution_run_by_id(db, run_id);
    });
    // An empty outer value means the read failed and an empty inner one means no row has this id;
    // both count as no saved clipboard.
    if (!row || !*row) return std::nullopt;
    return (*row)->clipboard;
}

// The run's long-term memory, else the clipboard its row kept, into both memories.
void restore_memory(const RunContext& run, std::int64_t run_id) {
    std::optional<std::string> restored = load_long_term_memory_for_run(run, run_id);
    const char* source = "long-term log";
    if (!restored) {
        restored = stored_clipboard(run, run_id);
        source = "clipboard";
    }
    // Written even when nothing was found, so an empty string replaces whatever an earlier run
    // left in MEMORY_STORE.
    store(MEMORY_STORE(), restored.value_or(""));
    // Cleared before the save below, so memory_manager ends up holding only the restored text, or
    // nothing.
    memory_manager::clear_memory();
    if (!restored) {
        logger()->info("No saved memory found for run {} - starting with empty memory", run_id);
        return;
    }
    logger()->info("Restored MEMORY_STORE from {} ({} chars) for run {}", source, restored->size(), run_id);
    (void)memory_manager::save_to_memory(*restored);
    logger()->info("Restored memory_manager ({} chars) for run {}", restored->size(), run_id);
}

core::Result<void> continue_run(const RunLease& lease, const RunContext& run, core::Runtime& runtime,
                                const ContinuationRequest& request) {
    const std::int64_t run_id = request.execution_run_id;
    // Re-plans are counted from zero for this continuation rather than carried over from the run
    // it continues.
    REPLAN_COUNT.store(0, std::memory_order_release);
    // A log file that cannot be opened only produces a warning; the continuation goes on without
    // it.
    if (auto opened = automation_log::init_automation_log_file(request.automation_id, request.name); !opened)
        logger()->warn("Could not open automation log file: {}", opened.error());
    restore_memory(run, run_id);
    store(CURRENT_OBJECTIVE_OVERRIDE(), request.follow_up);
    logger()->info(
        "Continuing automation {} (run {}) - restored both memory stores from DB, objective override: {}",
        request.automation_id, run_id, core::text_cut::echo(request.follow_up));
    // Current before anything can fail, so every failure below closes this row.
    store(CURRENT_EXECUTION_RUN_ID(), run_id);
    // Closes the current row as failed with the same text it returns, so the caller and the row
    // show one error.
    const auto give_up = [&](std::string error) -> core::Result<void> {
        finalize_execution_run(run, "failed", error);
        return core::fail(std::move(error));
    };

    auto automation = load_automation(run, request.automation_id);
    if (!automation) return give_up(automation.error());
    logger()->info("Continuing execution of automation: {} (ID: {}, Run: {})",
                   core::text_cut::echo(automation->name), automation->id, run_id);
    run.events.emit("automation_started", {{"automationId", automation->id},
                                           {"automationName", automation->name},
                                           {"execution_run_id", run_id},
                                           {"isContinuation", true}});
    lease.announce({.events = &run.events, .set = ClosingSet::Continuation});
    auto usage = UsageBooks::open(run, runtime, automation->id);
    if (!usage) return give_up(usage.error());
    // When the step count cannot be read, the usage books that are already open are closed as
    // unsuccessful before the row is closed.
    auto steps = repository::run_records::count_run_steps(run.store, run_id);
    if (!steps) {
        (*usage)->close(false);
        return give_up(fmt::format("Failed to get step count: {}", steps.error()));
    }
    // Steps carry on from the row's existing count: a row that holds 12 steps sets STEP_NUMBER to
    // 12 before the loop runs.
    STEP_NUMBER.store(*steps, std::memory_order_release);
    logger()->info("Continuing from step {}", *steps);
    automation_log::log_and_file("INFO",
                                 fmt::format("Continuing execution of automation: {} (ID: {}, Run: {})",
                                             core::text_cut::echo(automation->name), automation->id, run_id));

    // One microsecond-precision UTC timestamp serves as the state's start time and as part of the
    // session id. For example, automation 7 gets an id that starts with continuation_7_ followed
    // by this string.
    const std::string started_at =
        core::time::to_rfc3339_utc(std::chrono::time_point_cast<std::chrono::microseconds>(run.clock.now()));
    store(AUTOMATION_STATE(), types::ExecutionState{.automation_name = request.name,
                                                    .objective = request.objective,
                                                    .status = "Continuing",
                                                    .started_at = started_at,
                                                    .automation_id = automation->id});
    // The app state starts empty rather than from the observation of the run being continued.
    store(APP_STATE(), types::AppState{});
    // The continuation plan is passed as the script of the synthetic prompt, and the cloud policy
    // receives the objective, plan and name alongside the built prompt.
    const std::string prompt = cloud_commands::apply_cloud_policy_to_prompt(
        run.store,
        automation_agent_synthetic_prompt::get_synthetic_system_prompt_with_context(
            request.objective, request.script, request.name, std::nullopt, std::nullopt),
        {request.objective, request.script, request.name});
    logger()->info("Initializing LLM session for continuation with {} chars prompt", prompt.size());
    {
        // The session is replaced while the slot's mutex is held, the same lock the decision code
        // takes before reading it.
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        slot.session.emplace(fmt::format("continuation_{}_{}", automation->id, started_at), prompt,
                             "Continuing from previous task execution.");
    }
    run.events.emit("execution_progress", {{"automationId", automation->id},
                                           {"executionRunId", run_id},
                                           {"progress", 0},
                                           {"statusMessage", "Continuing previous task..."},
                                           {"isContinuation", true}});

    // The usage books are closed with the loop's outcome either way. This function closes the row
    // only when the loop fails, using the loop's error.
    auto looped = execute_reactive_loop(run);
    (*usage)->close(looped.has_value());
    if (!looped) return give_up(looped.error());
    // On success the run state, app state and model session are cleared so that none of them
    // carries over into the next run.
    store(AUTOMATION_STATE(), std::nullopt);
    store(APP_STATE(), std::nullopt);
    {
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        slot.session.reset();
    }
    // The memory text is copied under its lock; an empty memory is sent as a JSON null clipboard.
    std::string memory;
    {
        auto& held = MEMORY_STORE();
        std::lock_guard lock(held.mutex);
        memory = held.value;
    }
    run.events.emit("automation_completed",
                    {{"automationId", automation->id},
                     {"executionRunId", run_id},
                     {"success", true},
                     {"isContinuation", true},
                     {"clipboard", memory.empty() ? nlohmann::json() : nlohmann::json(memory)}});
    logger()->info("Continuation of automation {} (run {}) completed.", automation->id, run_id);
    return {};
}

}  // namespace

// Runs the lease overload inside run_in_slot, which gives the slot back with the outcome.
core::Result<void> execute_automation_continuation(const RunContext& context, core::Runtime& runtime,
                                                   const ContinuationRequest& request) {
    return run_in_slot([&](const RunLease& lease) { return execute_automation_continuation(lease, context, runtime, request); });
}

core::Result<void> execute_automation_continuation(const RunLease& lease, const RunContext& context,
                                                   core::Runtime& runtime, const ContinuationRequest& request) {
    // The copy carries the lease's stop token and leaves the caller's context untouched.
    RunContext run = context;
    run.stop = lease.stop_token();
    return continue_run(lease, run, runtime, request);
}

}  // namespace engine::automation_agent_engine
