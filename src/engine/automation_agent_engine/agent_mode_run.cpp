/*
 * Runs one agent-mode automation from start to end inside a run slot. AgentModeRun::operator()
 * resets per-run state, loads the automation and opens usage accounting and an execution-run row.
 * It then asks the planner for a first phase; a direct answer, a stop or a planning failure ends
 * the run there. Otherwise run_loop stores the execution state and hands over to
 * execute_agent_mode_loop. After the loop it closes usage and, for completed runs, writes the
 * closing message and extracted data. It then emits the final events and clears the shared state.
 */
#include "engine/automation_agent_engine/agent_mode_run.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/guarded.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/agent_mode_engine/module_log.hpp"
#include "engine/agent_mode_engine/orchestrator.hpp"
#include "engine/automation_agent_engine/agent_mode_loop.hpp"
#include "engine/automation_agent_engine/agent_mode_recovery.hpp"
#include "engine/automation_agent_engine/automation_row.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_reset.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/step_history.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/task_data_extraction.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/automation_agent_engine/usage_books.hpp"
#include "engine/automation_completion_prompt/automation_completion_prompt.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "engine/skills_registry/role_prompt.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/run_records.hpp"
#include "repository/role_skill.hpp"
#include "settings/access.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace orchestrator = orchestrator_prompt;
namespace selection = llm_providers::provider_selection;
using automation_log::log_and_file;
using entity::automation::Automation;

// Element lines shown to the planner for the first plan; e.g. 18 elements give 15 lines and "...
// and 3 more elements".
constexpr std::size_t kInitialUiElementLines = 15;
// Newest actions passed to the closing-message prompt and to the data extraction.
constexpr std::size_t kAgentModeClosingActions = 10;
constexpr std::uint32_t kAgentModeClosingMaxTokens = 2000;
constexpr std::string_view kAgentModeDefaultClosing = "Agent mode automation completed successfully.";
// Prefix that carries a planner's direct answer through initial_plan's error channel.
constexpr std::string_view kDirectResponseMarker = "DIRECT_RESPONSE:";

std::string cut(std::string_view text, std::size_t bytes) { return core::text_cut::head_bytes(text, bytes); }

// The active role formatted for prompts; none when the lookup fails or no role is active.
std::optional<std::string> selected_role(const RunContext& run) {
    auto role = run.store.db([](SQLite::Database& db) { return repository::role_skill::active_role_skill(db); });
    if (!role || !*role) return std::nullopt;
    return skills_registry::format_role_for_prompt(**role);
}

// The planner's first phase; a direct answer comes back as an error starting
// with kDirectResponseMarker.
core::Result<agent_mode_engine::AgentPhase> initial_plan(const RunContext& run, const Automation& automation,
                                                         const std::optional<std::string>& instructions,
                                                         const std::optional<std::string>& ui_context) {
    const auto& log = agent_mode_engine::logger();
    log->info("Getting initial plan from orchestrator");
    const std::string system_prompt =
        orchestrator::get_orchestrator_system_prompt_with_role(copy_of(agent_mode_engine::ACTIVE_ROLE_CONTENT()));
    const std::string prompt =
        orchestrator::get_initial_planning_prompt(automation.objective, instructions, get_installed_apps(), ui_context);
    const std::string reply = TRY(agent_mode_engine::call_orchestrator_llm(run, system_prompt, prompt));
    log->info("Orchestrator response: {}", cut(reply, 500));
    auto decision = orchestrator::parse_orchestrator_response(reply);
    if (auto* phase = std::get_if<orchestrator::PhaseDecision>(&decision)) {
        // Completed steps are cleared before the phase is stored as current, so the first phase
        // starts with none done.
        phase->phase.completed_steps.clear();
        store(agent_mode_engine::CURRENT_PHASE(), phase->phase);
        log->info("Initial phase: {} with {} steps", phase->phase.name, phase->phase.steps.size());
        return phase->phase;
    }
    // COMPLETE before any step has run is treated as a planning failure.
    if (const auto* complete = std::get_if<orchestrator::CompleteDecision>(&decision)) {
        log->warn("Orchestrator returned COMPLETE for initial plan (likely false positive from keyword match). "
                  "Summary: {}",
                  cut(complete->summary, 200));
        return core::fail(fmt::format("Orchestrator unexpectedly marked task as complete before execution: {}",
                                      cut(complete->summary, 100)));
    }
    if (const auto* direct = std::get_if<orchestrator::DirectResponseDecision>(&decision)) {
        log->info("Orchestrator returned DIRECT_RESPONSE — no execution needed");
        // The body follows the marker directly, e.g. "DIRECT_RESPONSE:Done."; the caller strips
        // the 16-byte marker and keeps "Done.".
        return core::fail(fmt::format("{}{}", kDirectResponseMarker, direct->body));
    }
    log->error("Failed to parse orchestrator response: {}", cut(reply, 200));
    return core::fail("Failed to parse orchestrator's plan");
}

void write_plan_banner(const agent_mode_engine::AgentPhase& phase) {
    log_and_file("INFO", "========== ORCHESTRATOR PHASE PLAN ==========");
    log_and_file("INFO", fmt::format("Phase {}: {}", phase.phase_number, phase.name));
    log_and_file("INFO", fmt::format("Goal: {}", phase.goal));
    log_and_file("INFO", fmt::format("Steps ({}):", phase.steps.size()));
    for (std::size_t i = 0; i < phase.steps.size(); ++i)
        log_and_file("INFO", fmt::format("  {}. {}", i + 1, phase.steps[i]));
    // The hint line appears only when the planner gave one.
    if (!phase.next_phase_hint.empty()) log_and_file("INFO", fmt::format("Next phase hint: {}", phase.next_phase_hint));
    log_and_file("INFO", std::string(46, '='));
}

// The run memory's text and the working memory after it; the run's long-term
// memory instead when it has one. Never empty.
std::string final_memory(const RunContext& run, std::optional<std::int64_t> run_id) {
    // A run's long-term memory replaces the other two entirely; without a run id it is not
    // consulted.
    if (run_id)
        if (auto long_term = load_long_term_memory_for_run(run, *run_id)) return std::move(*long_term);
    std::string memory = memory_manager::get_memory_contents();
    const std::string working = copy_of(MEMORY_STORE());
    // Working memory is appended after a separator only when it is non-empty.
    if (!working.empty()) memory += fmt::format("\n---\n{}", working);
    return memory;
}

std::string recent_actions_text() {
    // Reads the newest 10 actions from a copy of APP_STATE; with no state the text is "No actions
    // recorded".
    const auto state = copy_of(APP_STATE());
    if (!state) return "No actions recorded";
    return newest_actions_text(state->action_history, kAgentModeClosingActions);
}

// Holds references to the lease, context, runtime and request for the length of the call; usage_
// is the only owned member and stays null until the books open.
class AgentModeRun {
public:
    AgentModeRun(const RunLease& lease, const RunContext& run, core::Runtime& runtime, const RunRequest& request)
        : lease_(lease), run_(run), runtime_(runtime), request_(request) {}

    core::Result<void> operator()() {
        logger()->info("Starting AGENT MODE execution for automation {}", request_.automation_id);
        // Per-run state is cleared before anything else, so nothing of a previous run is read.
        reset_per_run_state();
        logger()->info("Cleared MEMORY_STORE and state for new agent mode execution");
        // A load failure returns before any event, so there is nothing to wind down.
        const Automation automation = TRY(load_automation(run_, request_.automation_id));
        const auto role = selected_role(run_);
        // A log-file failure is only a warning; the run goes on.
        if (auto opened = automation_log::init_automation_log_file(automation.id, automation.name); !opened)
            logger()->warn("Could not open automation log file: {}", opened.error());
        agent_mode_engine::init_agent_mode(automation.objective, role);
        run_.events.emit("automation_started",
                         {{"automationId", automation.id}, {"automationName", automation.name}, {"agentMode", true}});
        run_.events.emit("agent_mode_started", {{"automationId", automation.id}, {"objective", automation.objective}});
        lease_.announce({.events = &run_.events, .set = ClosingSet::Play, .agent_mode = true});

        auto usage = UsageBooks::open(run_, runtime_, automation.id);
        // The run has announced itself by now, so failures go through abandon for the stopped
        // event and cleanup.
        if (!usage) return abandon(usage.error());
        usage_ = std::move(*usage);
        auto run_id = repository::run_records::open_execution_run(run_.store, automation.id,
                                                                  request_.additional_instructions);
        if (!run_id) return abandon(fmt::format("Failed to create execution run: {}", run_id.error()));
        // The run id, its fetched-URL set, the failure count and STEP_NUMBER are set before the
        // loop, which relies on STEP_NUMBER starting at 0.
        store(CURRENT_EXECUTION_RUN_ID(), *run_id);
        store(FETCHED_URLS(), FetchedUrls{.run_id = *run_id});
        CONSECUTIVE_FAILURES.store(0);
        STEP_NUMBER.store(0);
        log_and_file("INFO", fmt::format("Starting AGENT MODE execution: {} (ID: {})",
                                         core::text_cut::echo(automation.name), automation.id));

        // A fresh look at the screen: an earlier run's observation says nothing about now.
        const auto ui_context = planner_ui_context(update_app_state(run_), kInitialUiElementLines, true);
        log_and_file("INFO", "Requesting initial plan from orchestrator...");
        auto phase = initial_plan(run_, automation, request_.additional_instructions, ui_context);
        if (!phase) {
            // A direct answer finishes the run as completed without running the loop.
            if (phase.error().starts_with(kDirectResponseMarker))
                return answer_directly(automation, phase.error().substr(kDirectResponseMarker.size()));
            // A stop ends the planner's call: the run was stopped, it did not fail.
            if (automation_agent_engine::stop_requested(run_.stop)) {
                log_and_file("INFO", "Stopped while the orchestrator was planning");
                finalize_execution_run(run_, "stopped", std::nullopt);
                wind_down();
                return {};
            }
            log_and_file("ERROR", fmt::format("Orchestrator failed to create initial plan: {}", phase.error()));
            finalize_execution_run(run_, "failed", phase.error());
            // The row was closed as failed just above; abandon closes usage as unsuccessful and
            // sends the stopped event.
            return abandon(phase.error());
        }
        return run_loop(automation, *phase, *run_id);
    }

private:
    // An exit after "automation_started" that ran no loop.
    core::Result<void> abandon(std::string error) {
        wind_down();
        return core::fail(std::move(error));
    }

    // What every exit that ran no loop leaves: the usage closed, the stop's event.
    void wind_down() {
        // usage_ is null when the books failed to open.
        if (usage_) usage_->close(false);
        // No run id is passed, so the memory is the manager's contents plus the working memory.
        emit_stopped(final_memory(run_, std::nullopt));
        agent_mode_engine::cleanup_agent_mode();
        automation_log::close_automation_log_file();
    }

    void emit_stopped(const std::string& memory) {
        run_.events.emit("automation_stopped", {{"clipboard", memory}, {"agentMode", true}});
    }

    // Records the answer as a step, closes the run as completed and usage as successful, and sends
    // the answer as the completion message.
    core::Result<void> answer_directly(const Automation& automation, const std::string& body) {
        log_and_file("INFO", fmt::format("Direct response (no execution needed): {}", cut(body, 200)));
        {
            auto& run_id = CURRENT_EXECUTION_RUN_ID();
            std::lock_guard lock(run_id.mutex);
            if (run_id.value) (void)repository::run_records::record_direct_response_step(run_.store, *run_id.value, body);
        }
        finalize_execution_run(run_, "completed", std::nullopt);
        usage_->close(true);
        run_.events.emit("automation_completed",
                         {{"automationId", automation.id}, {"completionMessage", body}, {"directResponse", true}});
        return {};
    }

    core::Result<void> run_loop(const Automation& automation, const agent_mode_engine::AgentPhase& phase,
                                std::int64_t run_id) {
        write_plan_banner(phase);
        run_.events.emit("agent_phase_started", {{"phaseName", phase.name},
                                                 {"phaseNumber", phase.phase_number},
                                                 {"goal", phase.goal},
                                                 {"steps", phase.steps},
                                                 {"nextPhaseHint", phase.next_phase_hint}});
        // The snapshot each loop pass copies; the loop treats its removal as completion.
        const types::ExecutionState execution{
            .automation_name = automation.name,
            .objective = automation.objective,
            .status = "In progress",
            .started_at = core::time::to_rfc3339_utc(
                std::chrono::time_point_cast<std::chrono::microseconds>(run_.clock.now())),
            .automation_id = automation.id};
        store(AUTOMATION_STATE(), execution);
        // An empty state replaces any earlier one, so the action history starts empty.
        store(APP_STATE(), types::AppState{});

        auto looped = execute_agent_mode_loop(run_, execution, automation.objective);
        // Usage counts as successful whenever the loop returned no error, a stopped run included.
        usage_->close(looped.has_value());
        if (!looped) finalize_execution_run(run_, "failed", looped.error());
        const std::string memory = final_memory(run_, run_id);
        // A stopped run keeps its status and gets no closing message.
        if (looped && *looped == AgentRunEnd::Completed) close_completed_run(automation.id, memory);

        // Each phase becomes a [name, number, completed] array in the event.
        nlohmann::json history = nlohmann::json::array();
        for (const auto& entry : agent_mode_engine::get_phase_history())
            history.push_back({entry.phase_name, entry.phase_number, entry.completed});
        run_.events.emit("agent_mode_completed",
                         {{"automationId", automation.id}, {"memory", memory}, {"phaseHistory", history}});
        // automation_stopped follows agent_mode_completed on every loop exit, whatever the
        // outcome.
        emit_stopped(memory);
        agent_mode_engine::cleanup_agent_mode();
        // Shared state and the session are cleared after the events, so nothing of this run
        // reaches the next one.
        store(AUTOMATION_STATE(), std::nullopt);
        store(APP_STATE(), std::nullopt);
        {
            auto& slot = usage_tracker::LLM_SESSION();
            std::lock_guard lock(slot.mutex);
            slot.session.reset();
        }
        logger()->info("Agent mode automation {} completed", automation.id);
        // The loop's error is returned only after the cleanup, which runs on success and failure
        // alike.
        if (!looped) return core::fail(looped.error());
        return {};
    }

    // The closing message, stored with the run closed as completed, then the
    // extracted data: a quit during the extraction leaves a finished run. A
    // stop that comes before the message is stored makes it a stopped run
    // without a message, a later one cuts the extraction short.
    void close_completed_run(std::int64_t automation_id, const std::string& memory) {
        // The closing message is generated before the claim, so a stop during that model call
        // still turns the run into a stopped one.
        const auto closing = closing_message(automation_id, memory);
        std::optional<std::int64_t> claimed_run;
        // claimed_run keeps the id the callback was given, and the message is stored from within
        // the callback.
        const bool claimed = claim_completion_unless_stopped(run_, [&](std::int64_t run_id) {
            claimed_run = run_id;
            if (closing) (void)repository::run_records::store_completion_message(run_.store, run_id, closing->message);
        });
        if (!claimed) {
            log_and_file("INFO", "Stopped while the closing message was written");
            finalize_execution_run(run_, "stopped", std::nullopt);
            return;
        }
        finalize_execution_run_keeping_log(run_, "completed", std::nullopt, memory);
        if (closing && claimed_run) extract_task_data(*closing, automation_id, memory, *claimed_run);
        // The log file is closed only after the extraction.
        automation_log::close_automation_log_file();
        if (closing)
            run_.events.emit("automation_completion_message",
                             {{"message", closing->message}, {"timestamp", core::time::now_rfc3339_utc()}});
    }

    // The closing message and what the data extraction reads after it.
    struct Closing {
        // Saved with the run and sent in the completion event.
        std::string message;
        std::string objective;
        // The same newest-actions text the closing prompt used, reused by the extraction.
        std::string recent_actions;
        std::optional<selection::ModelAccess> access;  // none: no extraction
    };

    // None when the automation cannot be reloaded.
    std::optional<Closing> closing_message(std::int64_t automation_id, const std::string& memory) {
        // Reloaded so the prompt uses the stored objective; a failed load means no message and no
        // extraction.
        auto reloaded = load_automation(run_, automation_id);
        if (!reloaded) return std::nullopt;
        const std::string recent = recent_actions_text();
        const std::string prompt =
            automation_completion_prompt::get_completion_prompt(reloaded->objective, memory, recent);
        // Any failure, a missing sign-in included, leaves the fixed message: the work is done.
        auto access = selection::resolve_model_access(run_.store);
        // Without model access the call is skipped, and the error path leads to the fixed message.
        auto reply = access ? selection::call_llm_api(*access, "", prompt, kAgentModeClosingMaxTokens, run_.stop)
                            : core::Result<selection::ModelReply>(core::fail(access.error()));
        // A reply is trimmed, e.g. "  Done.\n" becomes "Done.".
        std::string message = reply ? std::string(core::utf8::trim(reply->text)) : std::string(kAgentModeDefaultClosing);
        logger()->info("Agent mode completion message: {}", message);
        return Closing{.message = std::move(message),
                       .objective = reloaded->objective,
                       .recent_actions = recent,
                       .access = access ? std::optional(std::move(*access)) : std::nullopt};
    }

    void extract_task_data(const Closing& closing, std::int64_t automation_id, const std::string& memory,
                           std::int64_t run_id) {
        // Runs only with model access and when the store_task_data setting is exactly "true"; a
        // failure is logged and ignored.
        if (!closing.access || settings::access::read_setting_value(run_.store, "store_task_data") != "true") return;
        auto stored = extract_and_store_task_data(run_, {.objective = closing.objective,
                                                         .memory = memory,
                                                         .recent_actions = closing.recent_actions,
                                                         .access = *closing.access,
                                                         .execution_run_id = run_id,
                                                         .automation_id = automation_id});
        if (!stored)
            logger()->warn("Agent mode data extraction failed (non-fatal): {}", stored.error());
        else if (!stored->empty())
            logger()->info("Agent mode: extracted and stored {} data records", stored->size());
    }

    const RunLease& lease_;
    const RunContext& run_;
    core::Runtime& runtime_;
    const RunRequest& request_;
    std::unique_ptr<UsageBooks> usage_;
};

}  // namespace

// Acquires a run slot and runs the lease overload inside it.
core::Result<void> execute_automation_agent_mode(const RunContext& context, core::Runtime& runtime,
                                                 const RunRequest& request) {
    return run_in_slot([&](const RunLease& lease) { return execute_automation_agent_mode(lease, context, runtime, request); });
}

// The context is copied so that its stop token can be the lease's own; a stop of the lease then
// reaches every stage of this run.
core::Result<void> execute_automation_agent_mode(const RunLease& lease, const RunContext& context,
                                                 core::Runtime& runtime, const RunRequest& request) {
    RunContext run = context;
    run.stop = lease.stop_token();
    return AgentModeRun(lease, run, runtime, request)();
}

}  // namespace engine::automation_agent_engine
