/*
 * Carries out two agent actions. Completing gathers the objective, the memory and the newest
 * actions, asks the model for a closing message, and claims completion of the run unless a stop
 * came first. It then stores the message with the run, may extract task data, and writes the
 * execution state back as completed. Stuck collects the newest actions, asks the planner for a new
 * plan and rebuilds the shared LLM session around that plan. If a stop cut the step off, both
 * actions fail with the stop's text.
 */
#include "engine/automation_agent_engine/completion_actions.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/guarded.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_engine/automation_row.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/replan.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/step_history.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/task_data_extraction.hpp"
#include "engine/automation_agent_synthetic_prompt/automation_agent_synthetic_prompt.hpp"
#include "engine/automation_completion_prompt/automation_completion_prompt.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/run_records.hpp"
#include "settings/access.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace selection = llm_providers::provider_selection;
using automation_log::log_and_file;

// Used when the model reply fails, and when there is execution state but no app state to build a
// prompt from.
constexpr std::string_view kDefaultClosing = "Automation completed successfully.";
constexpr std::uint32_t kClosingMaxTokens = 2000;
// Caps the number of recent actions shown to the completion prompt.
constexpr std::size_t kClosingActions = 10;
// At most this many of the newest actions go to the replanner, newest first, each as a "type:
// action" line.
constexpr std::size_t kReplanHistory = 15;

// An empty history yields a fixed phrase instead of calling newest_actions_text.
std::string recent_actions_text(const types::AppState& state) {
    if (state.action_history.empty()) return "No actions performed";
    return newest_actions_text(state.action_history, kClosingActions);
}

struct ClosingContext {
    std::string objective;
    std::string memory;
    std::string recent_actions;
};

// Fails only if the automation row cannot be loaded. A set objective override wins over the row's
// objective, and long-term memory for the current run, when it loads, replaces the in-memory
// store.
core::Result<ClosingContext> closing_context(const RunContext& run, const types::ExecutionState& execution,
                                             const types::AppState& state) {
    const auto automation = TRY(load_automation(run, execution.automation_id));
    ClosingContext context{.objective = copy_of(CURRENT_OBJECTIVE_OVERRIDE()).value_or(automation.objective),
                           .memory = copy_of(MEMORY_STORE()),
                           .recent_actions = recent_actions_text(state)};
    logger()->info("Using objective for completion message: {}", core::text_cut::echo(context.objective));
    if (const auto run_id = copy_of(CURRENT_EXECUTION_RUN_ID()))
        if (auto long_term = load_long_term_memory_for_run(run, *run_id))
            context.memory = std::move(*long_term);
    return context;
}

// The model's closing message, or the fixed text when the call fails.
core::Result<std::string> closing_message(const RunContext& run, const ClosingContext& context) {
    const std::string prompt = automation_completion_prompt::get_completion_prompt(
        context.objective, context.memory, context.recent_actions);
    logger()->info("Generating completion message with LLM...");
    log_and_file("INFO", "Generating completion message");
    // Missing model access is fatal only when the chosen provider is OpenAICodex; for any other
    // provider it falls through to the fixed closing text.
    auto access = selection::resolve_model_access(run.store);
    if (!access && selection::provider_for_choice(settings::access::read_setting_value(
                       run.store, "api_choice")) == selection::Provider::OpenAICodex)
        return core::fail(access.error());
    // A failed access is turned into a failed reply, so both kinds of failure take the same
    // fallback path below.
    auto reply = access ? selection::call_llm_api(*access, "", prompt, kClosingMaxTokens, run.stop)
                        : core::Result<selection::ModelReply>(core::fail(access.error()));
    if (!reply) {
        logger()->warn("Failed to generate completion message: {}", reply.error());
        return std::string(kDefaultClosing);
    }
    logger()->info("Completion message generated: {} chars", reply->text.size());
    log_and_file("INFO", fmt::format("Completion message: {}", reply->text));
    automation_log::log_token_usage(reply->input_tokens, reply->output_tokens, "COMPLETION");
    // The reply is trimmed before it is stored and emitted; token usage is logged under
    // "COMPLETION" first.
    return std::string(core::utf8::trim(reply->text));
}

// A failed save is only logged, and the completion still goes ahead.
void store_with_run(const RunContext& run, std::int64_t run_id, const std::string& message) {
    auto stored = repository::run_records::store_completion_message(run.store, run_id, message);
    if (stored)
        logger()->info("Saved completion message to database for run {}", run_id);
    else
        logger()->warn("Failed to save completion message to database: {}", stored.error());
}

// Runs outside every engine lock: it waits for a model.
void extract_task_data(const RunContext& run, const ClosingContext& context, std::int64_t automation_id,
                       std::int64_t run_id) {
    // Only the exact setting value "true" enables extraction.
    if (settings::access::read_setting_value(run.store, "store_task_data") != "true") {
        logger()->info("Data extraction skipped (disabled in settings)");
        return;
    }
    auto access = selection::resolve_model_access(run.store);
    auto stored = access ? extract_and_store_task_data(run, {.objective = context.objective,
                                                             .memory = context.memory,
                                                             .recent_actions = context.recent_actions,
                                                             .access = *access,
                                                             .execution_run_id = run_id,
                                                             .automation_id = automation_id})
                         : core::Result<std::vector<std::int64_t>>(core::fail(access.error()));
    // Every failure here is logged and swallowed; a success with no records logs nothing.
    if (!stored)
        logger()->warn("Data extraction failed (non-fatal): {}", stored.error());
    else if (!stored->empty())
        logger()->info("Successfully extracted and stored {} data records", stored->size());
}

}  // namespace

// Returns "Automation completed" whether or not a model message was produced. It fails only when
// the closing context or message cannot be built, or when a stop got in before the claim.
ActionOutcome complete_action(const RunContext& run) {
    logger()->info("Marking automation as completed");
    auto execution = copy_of(AUTOMATION_STATE());
    const auto state = copy_of(APP_STATE());
    std::string message(kDefaultClosing);
    std::optional<ClosingContext> context;
    // Without both execution and app state, no model is called and the default message stands.
    if (execution && state) {
        context = TRY(closing_context(run, *execution, *state));
        message = TRY(closing_message(run, *context));
    }
    // With no execution state there is no run to claim, so nothing is stored or emitted.
    if (!execution) return std::string("Automation completed");
    // The message is stored first. A stop that came while it was written ends
    // the run as stopped: no closing message, the step failed with the stop's
    // reason. Once claimed, the step loop closes the run as completed, and a
    // stop only cuts the data extraction short.
    std::optional<std::int64_t> claimed_run;
    // claimed_run is set only inside the callback, so the extraction below runs only if the
    // callback was called.
    if (!claim_completion_unless_stopped(run, [&](std::int64_t id) {
            claimed_run = id;
            store_with_run(run, id, message);
        }))
        return core::fail(std::string(kStoppedBeforeTheStepFinished));
    // The context exists only when app state did. Extraction comes after the claim and outside any
    // lock, since it waits on a model.
    if (context && claimed_run) extract_task_data(run, *context, execution->automation_id, *claimed_run);
    execution->status = "Completed";
    execution->steps.emplace_back("Automation completed");
    {
        auto& held = AUTOMATION_STATE();
        std::lock_guard lock(held.mutex);
        held.value = *execution;
    }
    run.events.emit("automation_completion_message",
                    {{"message", message}, {"timestamp", core::time::now_rfc3339_utc()}});
    return std::string("Automation completed");
}

ActionOutcome stuck_action(const RunContext& run, const types::AgentAction& action) {
    logger()->info("🚨 LLM signaled STUCK - triggering replan");
    log_and_file("INFO", fmt::format("STUCK command received: {}", action.reasoning));
    std::vector<std::string> history;
    if (const auto state = copy_of(APP_STATE())) {
        const auto& entries = state->action_history;
        // Walks from the back of the history, so entries come newest first, capped at 15. For
        // example, 20 entries give entries 19 down to 5.
        for (std::size_t i = 0; i < std::min(entries.size(), kReplanHistory); ++i) {
            const auto& entry = entries[entries.size() - 1 - i];
            history.push_back(fmt::format("{}: {}", entry.action_type, entry.action));
        }
    }
    const auto execution = copy_of(AUTOMATION_STATE());
    if (!execution) return core::fail("No execution state available for replan");
    const auto automation = TRY(load_automation(run, execution->automation_id));
    // The planner gets the automation, the newest actions, the model's stuck reasoning and the
    // current step number, read atomically.
    auto plan = trigger_replan(run, automation, history, action.reasoning, STEP_NUMBER.load());
    // A stop ends the planner's call at once; the step was cut off, it did not fail to re-plan.
    if (stop_requested(run.stop)) return core::fail(std::string(kStoppedBeforeTheStepFinished));
    if (!plan) {
        logger()->warn("Replan failed: {}. Automation will stop.", plan.error());
        log_and_file("WARN", fmt::format("Replan failed: {}", plan.error()));
        return core::fail(fmt::format(
            "Unable to replan: {}. Consider trying a different approach or providing more details.",
            plan.error()));
    }
    logger()->info("✅ Replan successful, reinitializing LLM session with new plan");
    const std::string system_prompt =
        automation_agent_synthetic_prompt::get_synthetic_system_prompt_with_context(
            automation.objective, *plan, automation.name, std::nullopt, std::nullopt);
    {
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        // The session keeps its existing id, or takes "replan" when there is none. The optional is
        // re-emplaced, so the old session object is replaced by one holding the new system prompt
        // and a first message that announces the plan.
        std::string id = slot.session ? slot.session->session_id : "replan";
        slot.session.emplace(std::move(id), system_prompt,
                             fmt::format("Previous approach wasn't working. New plan:\n{}", *plan));
    }
    logger()->info("LLM session reinitialized with replanned strategy");
    log_and_file("INFO", "Replan successful - continuing with new approach");
    // Only the plan's first line is reported. With no newline, find gives npos and substr takes
    // the whole plan; an empty first line is shown as "(new plan)".
    const auto first_line = plan->substr(0, plan->find('\n'));
    return fmt::format("Replanned successfully. New approach: {}",
                       first_line.empty() ? "(new plan)" : first_line);
}

}  // namespace engine::automation_agent_engine
