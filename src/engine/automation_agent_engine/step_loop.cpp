/*
 * Drives an automation run one step at a time. Each pass rereads AUTOMATION_STATE, checks for a
 * stop or a screen lock, observes, lets the model decide, writes a step row, acts and finishes the
 * row. StepLoop carries two values between steps: cached_, the state settled after the previous
 * action, which replaces the next observation; and last_result_, a notable result handed to the
 * next decision only. Memory saves and reviews return a LoopActionEnd that carry_on folds into
 * these fields. The loop ends when the state is cleared, on Complete, or on a stop; close_run then
 * reports and finalizes.
 */
#include "engine/automation_agent_engine/step_loop.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/text_cut.hpp"
#include "engine/agent_mode_engine/executor_replies.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/decision_step.hpp"
#include "engine/automation_agent_engine/execute_action.hpp"
#include "engine/automation_agent_engine/lock_pause.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/review_actions.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/step_history.hpp"
#include "engine/automation_agent_engine/step_settle.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/run_records.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;
using types::ActionType;
using types::AgentAction;
using types::AppState;

// Completed covers both a Complete action and a cleared execution state; Stopped covers every stop
// path.
enum class Exit { Completed, Stopped };

// The decision step hands a STUCK reply back as a wait carrying the reply; this
// loop has no planner to hand it to, so it re-plans through the Stuck action.
AgentAction as_stuck_when_signalled(AgentAction action) {
    // Any other signal passes through unchanged. A Stuck signal keeps only the reason parsed out
    // of the reply.
    if (handback_signal(action) != HandbackSignal::Stuck) return action;
    return {.action_type = ActionType::Stuck,
            .reasoning = agent_mode_engine::stuck_to_plan_request(action.reasoning).reason};
}

class StepLoop {
public:
    explicit StepLoop(const RunContext& run) : run_(run) {}

    // An error from a progress update or a step leaves through TRY, so close_run is not reached.
    core::Result<Exit> run() {
        while (true) {
            std::optional<types::ExecutionState> execution;
            {
                auto& held = AUTOMATION_STATE();
                std::lock_guard lock(held.mutex);
                // Copied under the lock, so the step works on a snapshot while other threads may
                // change the held state.
                execution = held.value;
            }
            // A cleared state ends the run as completed.
            if (!execution) return Exit::Completed;
            if (stop_requested()) {
                logger()->info("Stopping automation execution as requested");
                return Exit::Stopped;
            }
            // A true return means a stop arrived while waiting for the lock to end.
            if (wait_while_locked_if_needed(run_)) return Exit::Stopped;
            TRY_VOID(update_execution_progress(
                run_, fmt::format("Executing automation: {}", execution->automation_name), 0));
            auto outcome = TRY(step(*execution));
            if (outcome) return *outcome;
        }
    }

private:
    bool stop_requested() const { return automation_agent_engine::stop_requested(run_.stop); }

    AppState observe() {
        if (cached_) {
            logger()->info("Using cached app state from recent action - {} elements",
                           cached_->elements.size());
            // A cached state is used once and then cleared, so a later step observes afresh unless
            // another action leaves a new one.
            return *std::exchange(cached_, std::nullopt);
        }
        logger()->info("Updating app state before decision - no cached state available");
        return update_app_state(run_);
    }

    void inject_user_messages() {
        const auto messages = drain_user_message_queue();
        if (messages.empty()) return;
        logger()->info("Injecting {} queued user message(s) into session", messages.size());
        {
            auto& slot = usage_tracker::LLM_SESSION();
            std::lock_guard lock(slot.mutex);
            if (slot.session)
                slot.session->add_user_message(
                    fmt::format("⚠️ USER MESSAGE — The user sent you a message while you were "
                                "working:\n\n{}\n\nRe-evaluate your "
                                "approach. The user may be correcting you, giving new instructions, or "
                                "changing the goal. Adjust "
                                "your next action accordingly.",
                                render_user_messages(messages)));
        }
        // Resets the interrupt flag once the queued messages have been taken, even when no session
        // was held to receive them.
        INTERRUPT_CURRENT_ACTION() = false;
    }

    // The step row and its event; none without a run id.
    core::Result<std::optional<std::int64_t>> write_step_row(const types::ExecutionState& execution,
                                                             const AgentAction& action) {
        std::optional<std::int64_t> step_id;
        nlohmann::json event;
        {
            auto& run_id = CURRENT_EXECUTION_RUN_ID();
            std::lock_guard lock(run_id.mutex);
            // Without a run id, no step number is consumed and no row or event is written.
            if (!run_id.value) return step_id;
            // fetch_add returns the value before the increment, so rows get consecutive numbers
            // from STEP_NUMBER's current value.
            const std::int32_t number = STEP_NUMBER.fetch_add(1);
            // The reasoning is the model's text: the row and the event get an echo of it.
            auto split = split_explanation(core::text_cut::echo(action.reasoning));
            auto row = repository::run_records::record_action_step(run_.store, *run_id.value, number,
                                                                   split.explanation, split.next_step);
            if (!row) return core::fail(fmt::format("Failed to create execution step: {}", row.error()));
            step_id = *row;
            {
                auto& current = CURRENT_STEP_ID();
                std::lock_guard step_lock(current.mutex);
                // Published while the run id lock is still held, so the row id and the current
                // step change together.
                current.value = step_id;
            }
            event = {{"automationId", execution.automation_id},
                     {"explanation", split.explanation},
                     {"nextStep", split.next_step ? nlohmann::json(*split.next_step) : nlohmann::json()},
                     {"status", "executing"}};
        }
        // Listeners run on this thread: the event leaves after the locks are released.
        run_.events.emit("automation_step", event);
        return step_id;
    }

    // Takes over what a loop-handled action left; none: the next step.
    std::optional<Exit> carry_on(LoopActionEnd end, std::optional<std::string>& failure) {
        // failure and cached_ are always overwritten, even with none. last_result_ changes only
        // when a new result is given.
        failure = std::move(end.failure);
        cached_ = std::move(end.cached);
        if (end.last_result) last_result_ = std::move(end.last_result);
        switch (end.exit) {
            case LoopActionEnd::Exit::Completed:
                return Exit::Completed;
            case LoopActionEnd::Exit::Stopped:
                return Exit::Stopped;
            case LoopActionEnd::Exit::NextStep:
                break;
        }
        return std::nullopt;
    }

    void write_back(const types::ExecutionState& execution) {
        auto& held = AUTOMATION_STATE();
        std::lock_guard lock(held.mutex);
        held.value = execution;
        logger()->info("Updated global state for automation {}: Status: {}", execution.automation_id,
                       execution.status);
    }

    // None: the next step; otherwise how the run ends.
    core::Result<std::optional<Exit>> step(const types::ExecutionState& execution) {
        // The step's snapshot is const, so the duplicate-click check and every action use the
        // state seen before the decision.
        const AppState step_state = observe();
        inject_user_messages();
        auto decided = decide_next_action(run_, execution, step_state, last_result_);
        // A result is handed to one decision only.
        last_result_.reset();
        // A stop ends the model call at once; that is the stop, not a failed stage.
        if (!decided && stop_requested()) return Exit::Stopped;
        const AgentAction action = as_stuck_when_signalled(TRY(std::move(decided)));
        // The decided action is discarded with no step row. The next pass injects the messages and
        // decides again.
        if (has_pending_user_messages()) {
            logger()->info("User message arrived during LLM call — skipping action, will re-decide");
            return std::optional<Exit>{};
        }
        if (stop_requested()) {
            logger()->info("Stopping automation execution after LLM response - action will not be executed");
            return Exit::Stopped;
        }
        // Written only after the last stop check, so an action dropped before it leaves no row.
        const auto step_id = TRY(write_step_row(execution, action));
        logger()->info("Executing action: {}", loggable_action(action));
        // Every step row ends "completed" or "failed", however the step ends:
        // an action not carried out (suppressed, unparsed, stopped) failed, and
        // the row says why.
        std::optional<std::string> failure;
        auto outcome = act(execution, step_state, action, step_id, failure);
        // Runs for every outcome of act, including an error carried in outcome, before that
        // outcome is returned.
        finish_step_row(run_, step_id, failure);
        return outcome;
    }

    core::Result<std::optional<Exit>> act(const types::ExecutionState& execution, const AppState& step_state,
                                          const AgentAction& action,
                                          const std::optional<std::int64_t>& step_id,
                                          std::optional<std::string>& failure) {
        switch (action.action_type) {
            case ActionType::MemorySave:
                // A memory save never reaches execute_action; its end decides whether the run goes
                // on.
                return carry_on(save_memory_as_decided(run_, step_state, action), failure);
            case ActionType::AllElements:
            case ActionType::FullText: {
                // An error ends the loop; the row says which.
                auto reviewed = review_and_act(run_, step_state, action);
                // The error text is kept for the row before TRY returns it and ends the loop.
                if (!reviewed) failure = reviewed.error();
                return carry_on(TRY(std::move(reviewed)), failure);
            }
            case ActionType::ClickElement:
                if (suppress_duplicate_click(step_state, action)) {
                    failure = "Not carried out: the same click was tried twice just before";
                    // Pauses 300 ms before the next decision; the history gains a suppression
                    // entry but no step settle.
                    run_.clock.sleep_for(300ms, run_.stop);
                    return std::optional<Exit>{};
                }
                break;
            case ActionType::ParseError:
                // No action runs. The model is told its format error, and the row records the
                // parser's message.
                failure = add_parse_error_feedback(action);
                return std::optional<Exit>{};
            default:
                break;
        }

        if (stop_requested()) {
            logger()->info("Stopping automation execution before action - action will not be executed");
            failure = "Stopped before the action ran";
            return Exit::Stopped;
        }
        auto result = execute_action(run_, action);
        if (!result) {
            failure = result.error();
            return failed(execution, action, result.error());
        }
        report_cut_short_step(run_, step_id, action, *result);
        record_executed_action(action, *result);
        // Only informative results are kept; an empty or "OK" result is not passed to the next
        // decision.
        if (!result->empty() && *result != "OK") last_result_ = *result;
        // Complete is executed and recorded before the loop ends, and no settle follows it.
        if (action.action_type == ActionType::Complete) {
            logger()->info("Automation marked as completed by LLM's decision");
            return Exit::Completed;
        }
        // The settled state becomes cached_ and replaces the next step's observation.
        cached_ = TRY(settle_after_action(run_, action, step_state, kOrdinaryStepSettle));
        // Writes back the snapshot read at the start of this step.
        write_back(execution);
        return std::optional<Exit>{};
    }

    core::Result<std::optional<Exit>> failed(const types::ExecutionState& execution,
                                             const AgentAction& action, const std::string& error) {
        logger()->error("Failed to execute action: {}", error);
        record_failed_action(action, error);
        TRY_VOID(update_execution_progress(run_, fmt::format("Error: {}", error), 0));
        // A failed action does not end the run; after a 500 ms pause the loop decides again.
        run_.clock.sleep_for(500ms, run_.stop);
        write_back(execution);
        return std::optional<Exit>{};
    }

    const RunContext& run_;
    std::optional<AppState> cached_;
    std::optional<std::string> last_result_;
};

core::Result<void> close_run(const RunContext& run, Exit exit) {
    // Progress reaches 100 only on completion; a stop reports 0.
    const bool completed = exit == Exit::Completed;
    TRY_VOID(update_execution_progress(
        run, completed ? "Automation execution completed" : "Execution stopped as requested",
        completed ? 100 : 0));
    finalize_execution_run(run, completed ? "completed" : "stopped", std::nullopt);
    emit_automation_stopped(run);
    return {};
}

}  // namespace

core::Result<void> execute_reactive_loop(const RunContext& run) {
    StepLoop loop(run);
    const Exit exit = TRY(loop.run());
    // Reached only when the loop ended without an error.
    return close_run(run, exit);
}

}  // namespace engine::automation_agent_engine
