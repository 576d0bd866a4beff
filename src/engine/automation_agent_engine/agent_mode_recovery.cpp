/*
 * Holds the recovery stages the agent loop calls on each pass. decide_with_retries wraps the
 * executor decision in up to three attempts with waits between them. After the third failure it
 * pauses until the user answers through CLARIFICATION_RESPONSE or stops the run. review_check asks
 * the planner for a review after repeated failures or at fixed step intervals, writing a review
 * row and then switching phase, completing or letting the action go ahead. These stages finalise
 * only stopped runs; a Completed turn is left open for the run entry.
 */
#include "engine/automation_agent_engine/agent_mode_recovery.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "engine/agent_mode_engine/executor_replies.hpp"
#include "engine/agent_mode_engine/orchestrator.hpp"
#include "engine/automation_agent_engine/decision_step.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/phase_transition.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/usage_pause.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "repository/run_records.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;
using automation_log::log_and_file;
namespace orchestrator = orchestrator_prompt;

constexpr int kDecisionCalls = 3;
// Waits after the first and second failed calls; the third failure goes straight to the pause.
constexpr std::chrono::milliseconds kRetryWaits[] = {2000ms, 5000ms};
// How often the pause checks for a stop or an answer.
constexpr std::chrono::milliseconds kPausePoll = 500ms;
constexpr std::size_t kReviewedActions = 30;
constexpr std::size_t kReviewElementLines = 20;

bool stop_requested(const RunContext& run) {
    return SHOULD_STOP_EXECUTION.load() || run.stop.stop_requested();
}

// A copy of the user's answer, read under its lock; empty until one arrives.
std::optional<std::string> stored_answer() {
    auto& held = CLARIFICATION_RESPONSE();
    std::lock_guard lock(held.mutex);
    return held.value;
}

// Closes the run as stopped, with an optional note, and reports Stopped.
Decision stopped(const RunContext& run, std::optional<std::string> message = std::nullopt) {
    finalize_execution_run(run, "stopped", message);
    return {.turn = LoopTurn::Stopped};
}

// The pause after the third failed call; billed time stops while it lasts.
Decision pause_for_the_user(const RunContext& run, const std::string& error) {
    log_and_file("ERROR", fmt::format("LLM call failed after {} retries: {}", kDecisionCalls, error));
    run.events.emit("llm_error_pause", {{"error", error},
                                        {"retries", kDecisionCalls},
                                        {"message", "LLM call failed after retries. Retry or stop?"}});
    {
        // The old answer is cleared first, or one left from an earlier question would end this
        // pause at once.
        auto& held = CLARIFICATION_RESPONSE();
        std::lock_guard lock(held.mutex);
        held.value.reset();
    }
    // The usage pause spans the wait and is ended explicitly before returning.
    UsagePause pause(run);
    Decision outcome;
    while (true) {
        if (stop_requested(run)) {
            outcome = stopped(run);
            break;
        }
        if (const auto answer = stored_answer()) {
            // Matching is by substring after lowering: "Stop please" or "CANCEL" stops the run,
            // while "retry" restarts the iteration, which then gets three fresh calls.
            const std::string lowered = core::utf8::to_lower(*answer);
            if (lowered.find("stop") != std::string::npos || lowered.find("cancel") != std::string::npos)
                outcome = stopped(run, fmt::format("User stopped after LLM error: {}", error));
            else
                outcome = {.turn = LoopTurn::NextIteration};
            break;
        }
        run.clock.sleep_for(kPausePoll, run.stop);
    }
    pause.end();
    return outcome;
}

// A hint for the log only: "HTTP 401 Unauthorized" matches, and so does any text containing
// "auth".
bool mentions_sign_in(const std::string& error) {
    const std::string lowered = core::utf8::to_lower(error);
    return lowered.find("token") != std::string::npos || lowered.find("auth") != std::string::npos ||
           lowered.find("401") != std::string::npos;
}

// Stuck detection wins when both reviews apply. The counter is reset when it triggers, so the next
// stuck review needs a new run of failures.
std::optional<agent_mode_engine::PlanRequest> review_request(std::int32_t step) {
    const std::uint32_t failures = CONSECUTIVE_FAILURES.load();
    if (failures >= kStuckThreshold) {
        CONSECUTIVE_FAILURES.store(0);
        log_and_file("WARN", fmt::format("🛑 Stuck-detection: {} consecutive failures at step {} — forcing "
                                         "orchestrator review",
                                         failures, step));
        return agent_mode_engine::PlanRequest{
            fmt::format("{} consecutive failed actions before step {}", failures, step),
            fmt::format(
                "STUCK-DETECTION TRIGGERED: the last {} actions all failed (rejected URLs, terminal errors, click "
                "misses, etc.). Look at the recent actions in the action summary — is the executor caught in a "
                "retry loop, hitting dead URLs, or pursuing an inaccessible target? Decide one of: (a) revise the "
                "plan to skip the blocker and continue with what data the agent already has, (b) replace the "
                "failing approach (e.g. browser navigation instead of FETCH_PAGES, GOOGLE_SEARCH instead of "
                "guessed URLs), or (c) mark the task COMPLETE if the existing memory is enough to deliver the "
                "user's objective.",
                failures)};
    }
    // Step 0 is excluded; with an interval of 30 the reviews fall on steps 30, 60, 90.
    if (step >= 1 && step % kPeriodicReviewInterval == 0) {
        log_and_file("INFO", fmt::format("🔍 Periodic review at step {} — checking with orchestrator", step));
        return agent_mode_engine::PlanRequest{
            fmt::format("Periodic review after {} steps", step),
            fmt::format("Automatic checkpoint at step {} — is execution on track or stuck in a loop?", step)};
    }
    return std::nullopt;
}

// Label for the review row; a direct response or parse error is recorded as CONTINUE.
std::string_view verdict(const orchestrator::OrchestratorDecision& decision) {
    if (std::holds_alternative<orchestrator::PhaseDecision>(decision)) return "NEW_PHASE";
    if (std::holds_alternative<orchestrator::CompleteDecision>(decision)) return "COMPLETE";
    return "CONTINUE";
}

}  // namespace

// Trace with every call failing: call 1, a 2 s wait (the event says "retrying in 2s"), call 2, a 5
// s wait, call 3, then the pause. A stop seen after a failure or after a wait ends the run without
// more calls.
Decision decide_with_retries(const RunContext& run, const types::ExecutionState& execution,
                             const types::AppState& observation,
                             const std::optional<std::string>& last_action_result) {
    std::string error;
    for (int call = 1; call <= kDecisionCalls; ++call) {
        auto decided = decide_next_action(run, execution, observation, last_action_result);
        if (decided) return {.turn = LoopTurn::GoOn, .action = std::move(*decided)};
        // A stop ends the model call at once: that is the stop, not a failed call.
        if (stop_requested(run)) return stopped(run);
        error = decided.error();
        log_and_file("WARN", fmt::format("LLM call failed (attempt {}/{}): {}", call, kDecisionCalls, error));
        if (mentions_sign_in(error))
            log_and_file("WARN", "LLM error appears auth-related — user may need to re-login");
        // No wait follows the last call, so call - 1 indexes only the two waits.
        if (call == kDecisionCalls) break;
        const auto wait = kRetryWaits[call - 1];
        run.events.emit("automation_step",
                        {{"explanation", fmt::format("LLM call failed, retrying in {}s... ({})",
                                                     std::chrono::duration_cast<std::chrono::seconds>(wait).count(),
                                                     error)},
                         {"agentMode", true},
                         {"retry", true}});
        run.clock.sleep_for(wait, run.stop);
        if (stop_requested(run)) return stopped(run);
    }
    return pause_for_the_user(run, error);
}

// Uses up to 30 summarised actions and 20 element lines, without the count of the rest.
LoopTurn review_check(const RunContext& run, std::string_view objective, std::int32_t step,
                      const types::AppState& observation, AgentLoopCarry& carry) {
    const auto request = review_request(step);
    if (!request) return LoopTurn::GoOn;
    const std::string recent = agent_mode_engine::summarize_recent_actions(observation.action_history, kReviewedActions);
    auto decided = agent_mode_engine::request_next_phase(run, objective, *request, recent,
                                                         planner_ui_context(observation, kReviewElementLines, false));
    // A failed review call lets the action go ahead.
    if (!decided) {
        logger()->warn("Periodic review failed, continuing: {}", decided.error());
        return LoopTurn::GoOn;
    }
    {
        auto& run_id = CURRENT_EXECUTION_RUN_ID();
        std::lock_guard lock(run_id.mutex);
        // The review row is written only while a run id is current; its store result is ignored.
        if (run_id.value)
            (void)repository::run_records::record_plan_review_step(run.store, *run_id.value, step, verdict(*decided));
    }
    if (const auto* next = std::get_if<orchestrator::PhaseDecision>(&*decided)) {
        const auto& phase = next->phase;
        log_and_file("INFO", fmt::format("Periodic review: orchestrator revised plan → Phase {}: {}",
                                         phase.phase_number, phase.name));
        run.events.emit("agent_phase_started", {{"phaseName", phase.name},
                                                {"phaseNumber", phase.phase_number},
                                                {"goal", phase.goal},
                                                {"steps", phase.steps},
                                                {"periodicReview", true}});
        // The acknowledgement replaces the carried result so the next decision starts the new
        // phase; this step's action is not run.
        carry.last_action_result =
            apply_phase_transition_ack(objective, phase.phase_number, phase.name, phase.goal, phase.steps);
        return LoopTurn::NextIteration;
    }
    if (const auto* complete = std::get_if<orchestrator::CompleteDecision>(&*decided)) {
        log_and_file("INFO", fmt::format("Periodic review: orchestrator says COMPLETE - {}", complete->summary));
        record_completion_row(run, step, complete->summary);
        run.events.emit("agent_phase_completed", {{"summary", complete->summary}, {"complete", true}});
        // Not finalised here: the run entry closes completed runs.
        return LoopTurn::Completed;
    }
    log_and_file("INFO", "Periodic review: orchestrator says continue as-is");
    return LoopTurn::GoOn;
}

std::optional<std::string> planner_ui_context(const types::AppState& observation, std::size_t lines,
                                              bool count_the_rest) {
    std::string context;
    if (observation.active_app) context += fmt::format("Current App: {}\n", *observation.active_app);
    const auto& elements = observation.elements;
    if (!elements.empty()) {
        context += "Key UI Elements:\n";
        for (std::size_t i = 0; i < std::min(lines, elements.size()); ++i)
            context += fmt::format("{}. {}\n", i + 1, elements[i]);
        if (count_the_rest && elements.size() > lines)
            context += fmt::format("... and {} more elements\n", elements.size() - lines);
    }
    if (context.empty()) return std::nullopt;
    return context;
}

// Written under the run-id lock and only while a run is current; a store failure is ignored.
void record_completion_row(const RunContext& run, std::int32_t after_step, std::string_view summary) {
    auto& run_id = CURRENT_EXECUTION_RUN_ID();
    std::lock_guard lock(run_id.mutex);
    if (run_id.value)
        (void)repository::run_records::record_completion_step(run.store, *run_id.value, after_step, summary);
}

}  // namespace engine::automation_agent_engine
