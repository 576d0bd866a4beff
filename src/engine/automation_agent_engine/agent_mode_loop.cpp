/*
 * Drives the executor side of an agent-mode run as a loop that repeats iteration() until it yields
 * Completed or Stopped or a stage returns an error. Each iteration snapshots the execution state,
 * observes the app and feeds queued user messages into the model session. It then asks for one
 * decision. That decision either hands control back to the planner (PLAN, STUCK), is cut short by
 * a review, leads to a planner check after COMPLETE, or is carried out as an action. State crosses
 * iterations through carry_ and through the shared STEP_NUMBER, AUTOMATION_STATE and LLM session
 * slot.
 */
#include "engine/automation_agent_engine/agent_mode_loop.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/agent_mode_engine/executor_replies.hpp"
#include "engine/agent_mode_engine/orchestrator.hpp"
#include "engine/agent_mode_engine/plan_loop.hpp"
#include "engine/automation_agent_agentic_prompt/automation_agent_agentic_prompt.hpp"
#include "engine/automation_agent_engine/agent_mode_actions.hpp"
#include "engine/automation_agent_engine/agent_mode_recovery.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/decision_step.hpp"
#include "engine/automation_agent_engine/lock_pause.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/phase_transition.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/run_records.hpp"

namespace engine::automation_agent_engine {
namespace {

using automation_log::log_and_file;
using types::ActionType;
using types::AgentAction;
using types::AppState;
namespace orchestrator = orchestrator_prompt;

// At most this many newest actions are summarised for the planner on a hand-back or after
// COMPLETE.
constexpr std::size_t kRecentActions = 30;
// Element lines the planner sees on a hand-back; the rest are counted, e.g. 35 elements give 20
// numbered lines plus "... and 15 more elements".
constexpr std::size_t kUiElementLines = 20;
// Byte limit for quoted model text in log lines and in the skipped-action note.
constexpr std::size_t kQuotedBytes = 100;

// Which executor reply led to the planner.
enum class Handback { Plan, Stuck, Complete };

std::string cut(std::string_view text) { return core::text_cut::head_bytes(text, kQuotedBytes); }

// The same fields the initial plan's agent_phase_started event carries, without the next-phase
// hint.
nlohmann::json phase_payload(const agent_mode_engine::AgentPhase& phase) {
    return {{"phaseName", phase.name}, {"phaseNumber", phase.phase_number}, {"goal", phase.goal}, {"steps", phase.steps}};
}

// Logs a phase chosen after PLAN or STUCK; the STUCK form has its own heading, leaves out the
// step-count line and ends with a longer rule.
void write_banner(const agent_mode_engine::AgentPhase& phase, Handback handback) {
    const bool stuck = handback == Handback::Stuck;
    log_and_file("INFO", stuck ? "========== ORCHESTRATOR (STUCK): NEW PHASE =========="
                               : "========== ORCHESTRATOR: NEW PHASE ==========");
    log_and_file("INFO", fmt::format("Phase {}: {}", phase.phase_number, phase.name));
    log_and_file("INFO", fmt::format("Goal: {}", phase.goal));
    if (!stuck) log_and_file("INFO", fmt::format("Steps ({}):", phase.steps.size()));
    for (std::size_t i = 0; i < phase.steps.size(); ++i)
        log_and_file("INFO", fmt::format("  {}. {}", i + 1, phase.steps[i]));
    log_and_file("INFO", std::string(stuck ? 54 : 46, '='));
}

// Holds run_ by reference, so the caller's RunContext must outlive the object, as it does while
// the object lives only inside execute_agent_mode_loop.
class AgentModeLoop {
public:
    AgentModeLoop(const RunContext& run, const types::ExecutionState& execution, std::string_view objective)
        : run_(run), automation_id_(execution.automation_id), objective_(objective) {}

    // The session id joins the automation id with the clock's current UTC time at microsecond
    // precision, e.g. automation 7 gives "agent_mode_7_" followed by the RFC 3339 time. emplace
    // replaces any session left in the shared slot. The slot's mutex is held because other code
    // reads the same slot.
    void open_conversation() {
        const std::string session_id = fmt::format(
            "agent_mode_{}_{}", automation_id_,
            core::time::to_rfc3339_utc(std::chrono::time_point_cast<std::chrono::microseconds>(run_.clock.now())));
        std::string prompt = agent_mode_engine::get_executor_system_prompt(objective_);
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        slot.session.emplace(session_id, std::move(prompt),
                             "Ready to begin agent mode execution. Following the current phase plan.");
    }

    // GoOn and NextIteration both start another pass. TRY returns a stage error (a PLAN or STUCK
    // loop, for one) at once, ending the run with it.
    core::Result<AgentRunEnd> run() {
        while (true) {
            switch (TRY(iteration())) {
                case LoopTurn::Completed:
                    return AgentRunEnd::Completed;
                case LoopTurn::Stopped:
                    return AgentRunEnd::Stopped;
                default:
                    break;
            }
        }
    }

private:
    // Either the process-wide flag or the run's own stop token ends the run.
    bool stop_requested() const { return SHOULD_STOP_EXECUTION.load() || run_.stop.stop_requested(); }

    // A completed run stays open: its entry closes it after the closing message,
    // which a stop may still turn into a stopped run.
    LoopTurn finish(LoopTurn end) {
        if (end == LoopTurn::Stopped) finalize_execution_run(run_, "stopped", std::nullopt);
        return end;
    }

    AppState observe() {
        // A cached observation is used once: std::exchange empties carry_.observation, so the next
        // pass fetches a fresh state.
        if (carry_.observation) {
            log_and_file("DEBUG", "Using cached app state");
            return *std::exchange(carry_.observation, std::nullopt);
        }
        log_and_file("DEBUG", "Fetching fresh app state...");
        return update_app_state(run_);
    }

    // Moves queued user messages into the session as one warning turn so the next decision sees
    // them; with no session the drained messages are dropped.
    void inject_user_messages() {
        const auto messages = drain_user_message_queue();
        if (messages.empty()) return;
        log_and_file("INFO", fmt::format("Injecting {} queued user message(s) into agent session", messages.size()));
        {
            auto& slot = usage_tracker::LLM_SESSION();
            std::lock_guard lock(slot.mutex);
            if (slot.session)
                slot.session->add_user_message(fmt::format(
                    "⚠️ USER MESSAGE — The user sent you a message while you were working:\n\n{}\n\nRe-evaluate "
                    "your approach. The user may be correcting you, giving new instructions, or changing the goal. "
                    "If the message changes what you should be doing, issue: PLAN || User correction: <summary> || "
                    "<progress so far>",
                    render_user_messages(messages)));
        }
        // The interrupt flag is lowered after the messages are handed over, so it is not still
        // raised when the next action runs.
        INTERRUPT_CURRENT_ACTION().exchange(false);
    }

    // Order matters: the stop and lock checks come before any model call, messages are injected
    // before the decision, and the review runs after the step is recorded but before its action.
    core::Result<LoopTurn> iteration() {
        log_and_file("DEBUG", "=== Agent mode loop iteration starting ===");
        if (stop_requested()) {
            logger()->info("Agent mode execution stopped by user");
            return finish(LoopTurn::Stopped);
        }
        // A stop during a lock wait ends the run as stopped.
        if (wait_while_locked_if_needed(run_)) return finish(LoopTurn::Stopped);
        std::optional<types::ExecutionState> execution;
        {
            // The execution state is copied under its lock so the rest of the pass works on a
            // snapshot; an empty state means the run was ended elsewhere.
            auto& held = AUTOMATION_STATE();
            std::lock_guard lock(held.mutex);
            execution = held.value;
        }
        if (!execution) {
            logger()->info("Execution state removed - automation complete");
            return finish(LoopTurn::Completed);
        }
        const AppState observation = observe();
        log_and_file("DEBUG", fmt::format("App state ready: {} elements", observation.elements.size()));
        inject_user_messages();
        const auto phase = agent_mode_engine::get_current_phase_info();
        phase_name_ = phase ? phase->name : "Unknown";

        // The previous result or carried note feeds this decision. A turn other than GoOn is
        // passed straight up; a Stopped one was already finalised inside decide_with_retries.
        auto decided = decide_with_retries(run_, *execution, observation, carry_.last_action_result);
        if (decided.turn != LoopTurn::GoOn) return decided.turn;
        // Cleared once consumed, so the same note is not sent twice.
        carry_.last_action_result.reset();
        const AgentAction& action = decided.action;

        // Messages that arrived during the model call make this decision stale. The action is
        // dropped, and its type and reasoning reach the next decision as a skipped note.
        if (has_pending_user_messages()) {
            log_and_file("INFO", "User message arrived during LLM call — skipping action, will re-decide");
            carry_.last_action_result =
                fmt::format("⚠️ Action skipped (user sent new instructions): {} — {}",
                            types::to_string(action.action_type), cut(action.reasoning));
            return LoopTurn::NextIteration;
        }
        // Only the decision's own signal hands back: a click whose reasoning
        // says "plan" or "stuck" is carried out like any other.
        const auto signal = handback_signal(action);
        // When the reasoning does not parse as a plan command, there is no hand-back and the pass
        // goes on with the action.
        if (signal == HandbackSignal::Plan) {
            log_and_file("INFO", fmt::format("Executor requested PLAN: {}", action.reasoning));
            if (auto plan = automation_agent_agentic_prompt::parse_plan_command(action.reasoning))
                return hand_back(Handback::Plan, {plan->progress_summary, plan->reason}, observation);
        }
        // STUCK always hands back; stuck_to_plan_request turns the reasoning into the plan
        // request.
        if (signal == HandbackSignal::Stuck) {
            log_and_file("INFO", fmt::format("Executor signaled STUCK: {}", action.reasoning));
            return hand_back(Handback::Stuck, agent_mode_engine::stuck_to_plan_request(action.reasoning),
                             observation);
        }
        // A second stop check, since the model call may have taken long; nothing has been recorded
        // or carried out yet.
        if (stop_requested()) {
            logger()->info("Agent mode stopped after LLM response");
            return finish(LoopTurn::Stopped);
        }
        // fetch_add returns the value before the increment, so with STEP_NUMBER started at 0 the
        // first recorded step is 0 and STEP_NUMBER then holds the next free number.
        const std::int32_t step = STEP_NUMBER.fetch_add(1);
        const auto step_id = record_step(action, step);
        // A review here (stuck detection or every 30th step) can replace the phase or end the run;
        // a Completed from the review is passed up without finalising.
        if (const auto turn = review_check(run_, objective_, step, observation, carry_); turn != LoopTurn::GoOn) {
            // The review revised the plan or ended the task: the action of this row never runs.
            finish_step_row(run_, step_id,
                            "Not carried out: the review before it changed the plan or ended the run");
            return turn;
        }
        // COMPLETE is not carried out as an action: its row is closed without a note and the
        // planner decides whether more phases follow.
        if (action.action_type == ActionType::Complete) {
            finish_step_row(run_, step_id, std::nullopt);
            return after_complete(action, step, observation);
        }
        // carry_ is passed along so the action's outcome reaches the next pass.
        handle_agent_action(run_, action, observation, {step_id}, carry_);
        return LoopTurn::NextIteration;
    }

    // The row is written only while a run id is current, with that id's lock held for the write.
    // The automation_step event goes out either way. The returned id is empty when no row was
    // written.
    std::optional<std::int64_t> record_step(const AgentAction& action, std::int32_t step) {
        std::optional<std::int64_t> step_id;
        // The reasoning is the model's text: the row and the event get an echo of it.
        const std::string explanation = core::text_cut::echo(action.reasoning);
        {
            auto& run_id = CURRENT_EXECUTION_RUN_ID();
            std::lock_guard lock(run_id.mutex);
            if (run_id.value)
                if (auto row = repository::run_records::record_action_step(run_.store, *run_id.value, step,
                                                                           explanation, std::nullopt))
                    step_id = *row;
        }
        run_.events.emit("automation_step", {{"automationId", automation_id_},
                                             {"explanation", explanation},
                                             {"agentMode", true},
                                             {"phaseName", phase_name_}});
        return step_id;
    }

    // The phase acknowledgement becomes the next decision's input, so the executor learns of the
    // new phase before acting again.
    void start_phase(const agent_mode_engine::AgentPhase& phase) {
        run_.events.emit("agent_phase_started", phase_payload(phase));
        carry_.last_action_result =
            apply_phase_transition_ack(objective_, phase.phase_number, phase.name, phase.goal, phase.steps);
    }

    // After PLAN or STUCK.
    core::Result<LoopTurn> hand_back(Handback handback, const agent_mode_engine::PlanRequest& request,
                                     const AppState& observation) {
        const bool stuck = handback == Handback::Stuck;
        // track_plan_call returns a message when repeated hand-backs look like a loop; the run
        // then closes as failed and the error ends run().
        if (auto loop = agent_mode_engine::track_plan_call(request.reason, request.progress_summary)) {
            log_and_file("ERROR", *loop);
            run_.events.emit("agent_mode_error",
                             {{"error", *loop}, {"errorType", stuck ? "stuck_loop_detected" : "plan_loop_detected"}});
            finalize_execution_run(run_, "failed", *loop);
            return core::fail(stuck ? "Agent stuck in STUCK loop - stopping execution"
                                    : "Agent stuck in PLAN loop - stopping execution");
        }
        nlohmann::json progress{
            {"phaseName", phase_name_}, {"progress", request.progress_summary}, {"reason", request.reason}};
        if (stuck) progress["stuck"] = true;
        // Progress is reported before the planner call, so it is emitted even when that call
        // fails.
        run_.events.emit("agent_phase_progress", progress);
        const std::string recent =
            agent_mode_engine::summarize_recent_actions(observation.action_history, kRecentActions);
        auto decided = agent_mode_engine::request_next_phase(run_, objective_, request, recent,
                                                             planner_ui_context(observation, kUiElementLines, true));
        const std::string_view after = stuck ? " after STUCK" : "";
        // A failed planner call is not fatal: the executor goes on with its current phase in the
        // next pass.
        if (!decided) {
            logger()->error("Failed to get next phase from orchestrator{}: {}", after, decided.error());
            return LoopTurn::NextIteration;
        }
        if (const auto* next = std::get_if<orchestrator::PhaseDecision>(&*decided)) {
            write_banner(next->phase, handback);
            start_phase(next->phase);
            return LoopTurn::NextIteration;
        }
        if (const auto* complete = std::get_if<orchestrator::CompleteDecision>(&*decided)) {
            log_and_file("INFO", fmt::format("Orchestrator: Task complete{} - {}", stuck ? " after STUCK review" : "",
                                             complete->summary));
            // This pass recorded no step, so STEP_NUMBER.load() is the next unused number; e.g.
            // after steps 0 to 4 it is 5.
            record_completion_row(run_, STEP_NUMBER.load(), complete->summary);
            run_.events.emit("agent_phase_completed", {{"summary", complete->summary}, {"complete", true}});
            return finish(LoopTurn::Completed);
        }
        // A direct response ends the run as completed, with no completion row.
        if (const auto* direct = std::get_if<orchestrator::DirectResponseDecision>(&*decided)) {
            log_and_file("INFO", fmt::format("Orchestrator: direct response{} (completing) - {}", after,
                                             cut(direct->body)));
            return finish(LoopTurn::Completed);
        }
        // What remains is a parse error: it is logged and the executor continues.
        logger()->warn("Failed to parse orchestrator response{}, continuing: {}", after,
                       cut(std::get<orchestrator::ParseErrorDecision>(*decided).reply));
        return LoopTurn::NextIteration;
    }

    // The planner gets only the app name here, no element lines. A failed call counts as
    // completion, while a direct response or parse error sends the executor back to work.
    LoopTurn after_complete(const AgentAction& action, std::int32_t step, const AppState& observation) {
        log_and_file("INFO", "Executor signaled COMPLETE - checking with orchestrator");
        const std::string recent =
            agent_mode_engine::summarize_recent_actions(observation.action_history, kRecentActions);
        std::optional<std::string> ui_context;
        if (observation.active_app) ui_context = fmt::format("Current App: {}", *observation.active_app);
        auto decided = agent_mode_engine::request_next_phase(
            run_, objective_, {"Phase execution complete", action.reasoning}, recent, ui_context);
        if (!decided) {
            logger()->warn("Orchestrator check failed, treating as complete: {}", decided.error());
            return finish(LoopTurn::Completed);
        }
        if (const auto* next = std::get_if<orchestrator::PhaseDecision>(&*decided)) {
            log_and_file("INFO", fmt::format("After COMPLETE: orchestrator → Phase {}: {}", next->phase.phase_number,
                                             next->phase.name));
            // The next phase starts without a banner.
            start_phase(next->phase);
            return LoopTurn::NextIteration;
        }
        if (const auto* complete = std::get_if<orchestrator::CompleteDecision>(&*decided)) {
            log_and_file("INFO", fmt::format("Task fully complete: {}", complete->summary));
            // Here step is this pass's own number, the one whose row was just closed.
            record_completion_row(run_, step, complete->summary);
            return finish(LoopTurn::Completed);
        }
        return LoopTurn::NextIteration;
    }

    const RunContext& run_;
    const std::int64_t automation_id_;
    const std::string objective_;
    // Name of the phase current at the last decision, used in step and progress events; "Unknown"
    // when no phase is set.
    std::string phase_name_ = "Unknown";
    // Carries the last result or note and any cached observation from one pass to the next.
    AgentLoopCarry carry_;
};

}  // namespace

// The session is opened before the loop so the first pass already has a conversation for messages
// and decisions; the run entry resets it after the loop.
core::Result<AgentRunEnd> execute_agent_mode_loop(const RunContext& run, const types::ExecutionState& execution,
                                           std::string_view objective) {
    AgentModeLoop loop(run, execution, objective);
    loop.open_conversation();
    return loop.run();
}

}  // namespace engine::automation_agent_engine
