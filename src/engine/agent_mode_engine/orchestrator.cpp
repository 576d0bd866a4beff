/*
 * Asks the planner model for its next decision and applies that decision to the agent-mode
 * globals. request_next_phase snapshots the current phase and builds the review prompt from memory
 * and recent actions. It copies the role under its lock, then calls the model with no lock held.
 * The reply is parsed with one reformat retry, and apply_decision then moves the previous phase
 * into the history and sets or clears the current phase. call_orchestrator_llm resolves model
 * access from the run's settings store and passes the run's stop signal along with the call.
 */
#include "engine/agent_mode_engine/orchestrator.hpp"

#include <fmt/format.h>

#include <mutex>

#include "core/text_cut.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/agent_mode_engine/module_log.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "settings/access.hpp"

namespace engine::agent_mode_engine {
namespace {

namespace selection = llm_providers::provider_selection;
using namespace orchestrator_prompt;

// Caps for logged and quoted reply text, so a long model reply cannot flood the log or the retry
// prompt.
constexpr std::size_t kLoggedReplyBytes = 500;
constexpr std::size_t kQuotedReplyBytes = 800;
constexpr std::size_t kLoggedDirectBytes = 100;

// Quotes at most 800 bytes of the unreadable reply and restates the three accepted formats, so the
// retry prompt stays bounded however long the first reply was.
std::string reformat_prompt(std::string_view first_reply) {
    return fmt::format(
        "Your previous response could not be parsed. Here is what you sent:\n---\n{}\n---\n\nReply AGAIN "
        "using "
        "EXACTLY one of these formats. No preamble, no markdown fences, no JSON wrapping — begin your reply "
        "with the prefix.\n\n1) New or revised plan:\nPHASE <N>: <short name>\n1. <step>\n2. "
        "<step>\n...\n\n2) "
        "Task is fully done:\nCOMPLETE: <one-line summary>\n\n3) Conversational answer (no automation "
        "needed):\nDIRECT_RESPONSE: <text>",
        core::text_cut::head_bytes(first_reply, kQuotedReplyBytes));
}

bool is_parse_error(const OrchestratorDecision& decision) {
    return std::holds_alternative<ParseErrorDecision>(decision);
}

// The first reply's decision, or the retry's when the first was unreadable.
OrchestratorDecision with_reformat_retry(const RunContext& run, std::string_view system_prompt,
                                         const std::string& first_reply) {
    // Only a ParseErrorDecision triggers the retry; any other decision is returned from the first
    // reply as it is.
    OrchestratorDecision decision = parse_orchestrator_response(first_reply);
    if (!is_parse_error(decision)) return decision;
    logger()->warn(
        "Orchestrator returned unparseable response ({} chars); retrying once with reformat prompt",
        first_reply.size());
    auto retry = call_orchestrator_llm(run, system_prompt, reformat_prompt(first_reply));
    // If the retry call itself fails, the original parse error is returned instead of the call
    // error, so request_next_phase still succeeds with a ParseErrorDecision.
    if (!retry) {
        logger()->warn("Orchestrator retry call failed: {} — surfacing original ParseError", retry.error());
        return decision;
    }
    logger()->info("Orchestrator retry response: {}", core::text_cut::head_bytes(*retry, kLoggedReplyBytes));
    // The retry's decision replaces the first even when it is also a parse error; there is no
    // second retry.
    decision = parse_orchestrator_response(*retry);
    if (is_parse_error(decision))
        logger()->warn("Orchestrator retry also unparseable — surfacing ParseError");
    return decision;
}

// Moves the phase that was current into the history.
void record_finished_phase(const std::optional<AgentPhase>& finished) {
    // With no previous phase, for example on the first plan of a run, nothing is added to the
    // history.
    if (!finished) return;
    auto& history = PHASE_HISTORY();
    std::lock_guard lock(history.mutex);
    history.value.push_back({.phase_name = finished->name, .phase_number = finished->phase_number});
}

void set_current_phase(std::optional<AgentPhase> phase) {
    auto& current = CURRENT_PHASE();
    std::lock_guard lock(current.mutex);
    current.value = std::move(phase);
}

// PhaseDecision records the previous phase and installs the new one. CompleteDecision records the
// previous phase and clears the current one. DirectResponseDecision clears the current phase
// without recording it. A parse error leaves all state as it was and only logs.
void apply_decision(const OrchestratorDecision& decision, const std::optional<AgentPhase>& previous) {
    std::visit(
        [&](const auto& d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, PhaseDecision>) {
                record_finished_phase(previous);
                AgentPhase next = d.phase;
                // Clears any completed steps in the copied phase, so a fresh phase always starts
                // with none done.
                next.completed_steps.clear();
                set_current_phase(std::move(next));
            } else if constexpr (std::is_same_v<D, CompleteDecision>) {
                logger()->info("Orchestrator marked task as complete: {}", d.summary);
                record_finished_phase(previous);
                set_current_phase(std::nullopt);
            } else if constexpr (std::is_same_v<D, DirectResponseDecision>) {
                logger()->info(
                    "Orchestrator returned direct response mid-execution (treating as complete): {}",
                    core::text_cut::head_bytes(d.body, kLoggedDirectBytes));
                set_current_phase(std::nullopt);
            } else {
                logger()->warn("Failed to parse orchestrator response");
            }
        },
        decision);
}

}  // namespace

core::Result<std::string> call_orchestrator_llm(const RunContext& run, std::string_view system_prompt,
                                                std::string_view user_prompt) {
    logger()->info("Orchestrator using API choice: {}",
                   settings::access::read_setting_value(run.store, "api_choice"));
    // Missing access returns early with the not-signed-in text; no model call is made.
    const auto access = TRY(selection::resolve_model_access(
        run.store, {.not_signed_in_text = "User not authenticated - please login first for proxy mode"}));
    auto reply =
        TRY(selection::call_llm_api(access, system_prompt, user_prompt, kOrchestratorMaxTokens, run.stop));
    return std::move(reply.text);
}

core::Result<OrchestratorDecision> request_next_phase(const RunContext& run, std::string_view objective,
                                                      const PlanRequest& request,
                                                      std::string_view recent_actions,
                                                      const std::optional<std::string>& ui_context) {
    logger()->info("Requesting next phase from orchestrator");
    // The snapshot taken here is what apply_decision records into the history. A phase change made
    // by someone else during the model call is overwritten by this decision.
    const std::optional<AgentPhase> previous = get_current_phase_snapshot();
    const std::string memory = memory_manager::get_memory_contents();
    // Without a current phase the review names it "Unknown" with number 0.
    const std::string review = get_review_prompt({.objective = objective,
                                                  .phase_name = previous ? previous->name : "Unknown",
                                                  .phase_number = previous ? previous->phase_number : 0,
                                                  .report = request.progress_summary,
                                                  .reason = request.reason,
                                                  .memory = memory,
                                                  .recent_actions = recent_actions,
                                                  .ui_context = ui_context});
    std::optional<std::string> role;
    {
        auto& held = ACTIVE_ROLE_CONTENT();
        std::lock_guard lock(held.mutex);
        role = held.value;
    }
    const std::string system_prompt = get_orchestrator_system_prompt_with_role(role);

    // A failing first call returns here, before apply_decision, so the phase and history stay as
    // they were.
    const std::string reply = TRY(call_orchestrator_llm(run, system_prompt, review));
    logger()->info("Orchestrator review response: {}", core::text_cut::head_bytes(reply, kLoggedReplyBytes));
    OrchestratorDecision decision = with_reformat_retry(run, system_prompt, reply);
    apply_decision(decision, previous);
    return decision;
}

}  // namespace engine::agent_mode_engine
