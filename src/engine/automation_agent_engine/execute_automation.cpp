/*
 * Runs one saved automation from start to finish inside the run slot. The public overloads take
 * the slot or accept a lease, put the lease's stop token into a copy of the context, and call
 * run_automation. run_automation loads the automation, then resets the per-run state and memory.
 * It opens the log file and usage books, cleans stale runs, opens the execution-run row and
 * publishes the start events. It then installs AUTOMATION_STATE and an empty APP_STATE, seeds the
 * LLM session with the executor prompt and hands control to execute_reactive_loop. On success it
 * logs metrics and token statistics and clears the global state and session; on failure it marks
 * the run row failed and returns the error.
 */
#include "engine/automation_agent_engine/execute_automation.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/guarded.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_engine/automation_row.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_reset.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/script_kind.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "engine/automation_agent_engine/usage_books.hpp"
#include "engine/automation_agent_prompt/automation_agent_prompt.hpp"
#include "engine/automation_agent_synthetic_prompt/automation_agent_synthetic_prompt.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/cloud_commands/cloud_policy.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/run_records.hpp"

namespace engine::automation_agent_engine {
namespace {

using entity::automation::Automation;

// Picks the synthetic prompt when is_prompt_generated_script judges the script, else the standard
// prompt built around it. Either way, the cloud policy is applied last, using the same five texts.
std::string executor_prompt(const RunContext& run, const Automation& automation,
                            const std::optional<std::string>& instructions) {
    const std::string& script = automation.generalized_script;
    const bool synthetic = is_prompt_generated_script(script);
    logger()->info("Generalized script check - Original: '{}', Trimmed: '{}', Is empty: {}", script,
                   core::utf8::trim(script), synthetic);
    std::string prompt;
    if (synthetic) {
        logger()->info("Using synthetic automation prompt (no generalized script)");
        prompt = automation_agent_synthetic_prompt::get_synthetic_system_prompt_with_context(
            automation.objective, automation.nl_description, automation.name, instructions, std::nullopt);
    } else {
        logger()->info("Using standard automation prompt with generalized script");
        prompt = automation_agent_prompt::get_system_prompt_with_context(
            automation.objective, script, automation.nl_description, automation.name, instructions,
            std::nullopt);
    }
    return cloud_commands::apply_cloud_policy_to_prompt(
        run.store, prompt,
        {automation.objective, script, automation.nl_description.value_or(""), automation.name,
         instructions.value_or("")});
}

// APP_STATE gets a default AppState rather than none, so state queries answer with an empty state
// until an observation fills it.
void install_run_state(const Automation& automation, const std::string& started_at) {
    store(AUTOMATION_STATE(), types::ExecutionState{.automation_name = automation.name,
                                                    .objective = automation.objective,
                                                    .status = "In progress",
                                                    .started_at = started_at,
                                                    .automation_id = automation.id});
    logger()->info("Execution state stored in global state for automation: {} (ID: {})",
                   core::text_cut::echo(automation.name), automation.id);
    store(APP_STATE(), types::AppState{});
}

// Reads and resets the counters under one lock. Percentages are truncated and taken over
// event-driven plus low-count refreshes. With 3 event-driven, 1 low-count and 2 successful
// refreshes, the total is 4, giving 75% event-driven and a 50% success rate. With no refreshes
// only the raw counts are logged. The reset happens in either case, so the next run starts at
// zero.
void report_refresh_metrics(std::int64_t automation_id) {
    auto& metrics = REFRESH_METRICS();
    std::lock_guard lock(metrics.mutex);
    const auto& m = metrics.value;
    const auto a = m.event_driven_refreshes, b = m.low_count_refreshes, c = m.successful_refreshes,
               d = m.failed_refreshes;
    logger()->info("🔄 Element Refresh Metrics for automation {} (macOS):", automation_id);
    logger()->info("  - Event-driven refreshes: {} (triggered by UI structure changes)", a);
    logger()->info("  - Low-count refreshes: {} (triggered by element count heuristic)", b);
    logger()->info("  - Successful refreshes: {} (element count improved)", c);
    logger()->info("  - Failed refreshes: {} (element count unchanged)", d);
    if (a + b != 0) {
        const float total = static_cast<float>(a + b);
        const auto event_driven = static_cast<unsigned>(static_cast<float>(a) / total * 100.0f);
        const auto success = static_cast<unsigned>(static_cast<float>(c) / total * 100.0f);
        logger()->info("  - Event-driven: {}% of refreshes", event_driven);
        logger()->info("  - Success rate: {}%", success);
        automation_log::log_and_file(
            "INFO",
            fmt::format("Refresh metrics: {} event-driven, {} low-count, {}% success rate", a, b, success));
    }
    metrics.value = types::RefreshMetrics{};
}

// Does nothing without a session. The call count is half the message count, one request and one
// reply per call, so 9 messages count as 4 calls. A count of zero gives an average of 0 instead of
// a division by zero.
void report_tokens(std::int64_t automation_id) {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    if (!slot.session) return;
    const auto& session = *slot.session;
    automation_log::log_session_token_summary(session, automation_id);
    const auto calls = session.messages.size() / 2;
    const float average =
        calls == 0 ? 0.0f : static_cast<float>(session.usage.input_tokens) / static_cast<float>(calls);
    logger()->info(
        "LLM Session Statistics for automation {}:\n- Total input tokens: {}\n- Total output tokens: {}\n- "
        "Total "
        "API calls: {}\n- Average tokens per call: {}",
        automation_id, session.usage.input_tokens, session.usage.output_tokens, calls, average);
}

core::Result<void> run_automation(const RunLease& lease, const RunContext& run, core::Runtime& runtime,
                                  const RunRequest& request) {
    // A failed load returns here, before any shared state is reset.
    const Automation automation = TRY(load_automation(run, request.automation_id));
    reset_per_run_state();
    memory_manager::init_memory(false);
    logger()->info(
        "Cleared MEMORY_STORE, CURRENT_OBJECTIVE_OVERRIDE, memory_manager, Claude CLI session, and terminal "
        "CWD "
        "for new automation execution");
    logger()->info("Starting execution of automation: {} (ID: {})", core::text_cut::echo(automation.name),
                   automation.id);
    if (auto opened = automation_log::init_automation_log_file(automation.id, automation.name); !opened)
        logger()->warn("Could not open automation log file: {}", opened.error());

    // From here on, every early exit closes the log file. Once the usage books are open, give_up
    // also closes them, marked unsuccessful.
    auto usage = UsageBooks::open(run, runtime, automation.id);
    if (!usage) {
        automation_log::close_automation_log_file();
        return core::fail(usage.error());
    }
    const auto give_up = [&](std::string error) -> core::Result<void> {
        (*usage)->close(false);
        automation_log::close_automation_log_file();
        return core::fail(std::move(error));
    };
    if (auto cleaned = repository::run_records::clean_stale_runs(run.store); !cleaned)
        return give_up(fmt::format("Failed to clean up stale executions: {}", cleaned.error()));
    auto run_id = repository::run_records::open_execution_run(run.store, automation.id,
                                                              request.additional_instructions);
    if (!run_id) return give_up(fmt::format("Failed to create execution run: {}", run_id.error()));
    logger()->info("Created execution run {} for automation {}", *run_id, automation.id);
    // The run id is stored both globally and in a fresh FETCHED_URLS, so URLs fetched later are
    // tied to this run. The failure streak restarts at zero.
    store(CURRENT_EXECUTION_RUN_ID(), *run_id);
    store(FETCHED_URLS(), FetchedUrls{.run_id = *run_id});
    CONSECUTIVE_FAILURES.store(0, std::memory_order_release);

    run.events.emit("automation_started", {{"automationId", automation.id},
                                           {"automationName", automation.name},
                                           {"execution_run_id", *run_id}});
    run.events.emit("playback_status",
                    {{"isPlaying", true},
                     {"progress", 0},
                     {"statusMessage", fmt::format("Starting automation: {}", automation.name)}});
    // Announced only after the start events have been emitted.
    lease.announce({.events = &run.events, .set = ClosingSet::Play});

    STEP_NUMBER.store(0, std::memory_order_release);
    automation_log::log_and_file("INFO", fmt::format("Starting execution of automation: {} (ID: {})",
                                                     core::text_cut::echo(automation.name), automation.id));
    // The microsecond UTC timestamp also forms part of the session id, so two runs of the same
    // automation get different ids.
    const std::string started_at =
        core::time::to_rfc3339_utc(std::chrono::time_point_cast<std::chrono::microseconds>(run.clock.now()));
    install_run_state(automation, started_at);
    {
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        slot.session.emplace(fmt::format("automation_{}_{}", automation.id, started_at),
                             executor_prompt(run, automation, request.additional_instructions),
                             "Ready to begin automation execution.");
    }
    logger()->info("Initialized LLM session for automation {}", automation.id);

    auto looped = execute_reactive_loop(run);
    (*usage)->close(looped.has_value());
    // On failure, the run row is finalized as failed. AUTOMATION_STATE, APP_STATE and the LLM
    // session are not cleared here, no stop event is emitted and the refresh metrics are not
    // reset.
    if (!looped) {
        finalize_execution_run(run, "failed", looped.error());
        return looped;
    }
    report_refresh_metrics(automation.id);
    report_tokens(automation.id);
    // Both slots are set to none so state queries answer none after the run.
    store(AUTOMATION_STATE(), std::nullopt);
    store(APP_STATE(), std::nullopt);
    {
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        slot.session.reset();
    }
    emit_automation_stopped(run);
    logger()->info("Automation {} completed. Session cleaned up.", automation.id);
    return {};
}

}  // namespace

core::Result<void> execute_automation(const RunContext& context, core::Runtime& runtime,
                                      const RunRequest& request) {
    // The lambda hands the lease to the overload below, which runs under it.
    return run_in_slot([&](const RunLease& lease) { return execute_automation(lease, context, runtime, request); });
}

core::Result<void> execute_automation(const RunLease& lease, const RunContext& context,
                                      core::Runtime& runtime, const RunRequest& request) {
    // A copy, so the caller's context keeps its own stop token.
    RunContext run = context;
    run.stop = lease.stop_token();
    return run_automation(lease, run, runtime, request);
}

}  // namespace engine::automation_agent_engine
