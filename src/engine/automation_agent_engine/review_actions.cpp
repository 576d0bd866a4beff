/*
 * Carries out MEMORY_SAVE, FULL_TEXT and ALL_ELEMENTS inside the step loop. review_and_act picks a
 * review by action type. Each review gathers more of the screen (a relaxed text scan by pid, or a
 * waited refresh of the element list), records the request on APP_STATE and builds a second
 * prompt. act_on_review asks the model through the lent run session, remembers and masks the
 * reply's secure texts, and parses its command. The command then either saves memory, completes
 * the run, or is executed and settled. The outcome goes back as a LoopActionEnd. Session,
 * credential, model, parse, progress and settle errors propagate through TRY.
 */
#include "engine/automation_agent_engine/review_actions.hpp"

#include <fmt/format.h>

#include <mutex>

#include "core/text_cut.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
#include "engine/automation_agent_engine/decision_step.hpp"
#include "engine/automation_agent_engine/element_cache_resolver.hpp"
#include "engine/automation_agent_engine/execute_action.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/private_input.hpp"
#include "engine/automation_agent_engine/review_prompts.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/session_loan.hpp"
#include "engine/automation_agent_engine/step_history.hpp"
#include "engine/automation_agent_engine/step_settle.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/automation_agent_engine/working_memory.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/usage_tracker.hpp"
#include "engine/wait/wait_for_conditions.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/full_text.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;
namespace selection = llm_providers::provider_selection;
using automation_log::log_and_file;
using llm_providers::provider::Provider;
using types::ActionType;
using types::AgentAction;
using types::AppState;

// A saved note goes into the step history cut to this many bytes plus an ellipsis. The full text
// is what gets saved.
constexpr std::size_t kMemoryPreviewBytes = 100;
constexpr std::string_view kNoMemoryGiven = "MEMORY_SAVE without a text to save";

// Selects the label, output-token limit, settle log texts and history label of the review call.
enum class Review { FullText, AllElements };

std::string_view label_of(Review review) { return review == Review::FullText ? "FULL_TEXT" : "ALL_ELEMENTS"; }

// The output-token limits of the review calls by service.
std::uint32_t review_max_tokens(Provider provider, Review review) {
    // Grok gets 500 tokens for FULL_TEXT and 3000 for ALL_ELEMENTS. Proxy and Gemini get 8000
    // either way.
    switch (provider) {
        case Provider::Proxy:
        case Provider::Gemini:
            return 8000;
        case Provider::Grok:
            return review == Review::FullText ? 500 : 3000;
        case Provider::Claude:
        case Provider::OpenAI:
        case Provider::OpenAICodex:
            return 1000;
    }
    // Reached only for a value outside the listed enumerators.
    return 1000;
}

SettleLogs settle_logs(Review review) {
    // Only ALL_ELEMENTS passes a second text; FULL_TEXT passes none.
    if (review == Review::FullText) return {" after FULL_TEXT", std::nullopt};
    return {" after ALL_ELEMENTS", " (ALL_ELEMENTS)"};
}

// Returns a copy taken under the lock, so later writes to APP_STATE do not change it. It is empty
// when no state is held.
std::optional<AppState> stored_state() {
    auto& held = APP_STATE();
    std::lock_guard lock(held.mutex);
    return held.value;
}

// Saves the action's "memory" parameter and records it; its size, none without one.
std::optional<std::size_t> save_memory(const RunContext& run, const AgentAction& action) {
    // Without parameters or a "memory" key nothing is saved or recorded. An empty "memory" text is
    // saved and returns 0, which callers treat as a save.
    if (!action.parameters) return std::nullopt;
    const auto memory = action.parameters->find("memory");
    if (memory == action.parameters->end()) return std::nullopt;
    save_memory_entry(run.store, memory->second);
    const auto preview = core::text_cut::bytes_with_ellipsis(memory->second, kMemoryPreviewBytes);
    append_history_entry(fmt::format("MEMORY_SAVE:{}", preview), action, history_reasoning(action));
    // Returns the byte size of the whole note, not of the preview. A 250-byte note is recorded as
    // 100 bytes plus an ellipsis and reported as 250.
    return memory->second.size();
}

// The model's reply to the review prompt, in the run's conversation; none when
// a stop came meanwhile.
core::Result<std::optional<std::string>> ask_on_review(const RunContext& run, Review review, std::string prompt) {
    const std::string_view label = label_of(review);
    // The session check comes before the credential lookup, so a run without a session fails
    // without touching the store.
    if (!session_present()) return core::fail(fmt::format("Cannot request {} without an active session", label));
    const auto access = TRY(selection::resolve_model_access(run.store, {.blank_key_passed_on = true}));
    if (review == Review::AllElements && access.provider == Provider::Proxy)
        logger()->info("Retrieved JWT token from DB: present, {} chars", access.credential.size());
    auto loan = lend_session();
    if (!loan) return core::fail("No LLM session available");
    auto reply = selection::call_llm_api_with_session(access, loan->session, std::move(prompt),
                                                      review_max_tokens(access.provider, review), run.stop);
    // Token usage is logged only for a reply; a failed call logs none.
    if (reply) {
        take_back_session(std::move(*loan));
        automation_log::log_token_usage(reply->input_tokens, reply->output_tokens, label);
    }
    // The loop checks for a stop before every action; a stop that came during
    // this call is honoured the same way.
    if (stop_requested(run.stop)) {
        logger()->info("Stopping automation execution after {} review - action will not be executed", label);
        return std::optional<std::string>{};
    }
    if (!reply) return core::fail(std::move(reply.error()));
    return std::optional<std::string>{std::move(reply->text)};
}

core::Result<LoopActionEnd> act_on_review(const RunContext& run, Review review, const AppState& step_state,
                                          std::string prompt) {
    const std::string_view label = label_of(review);
    const auto reply = TRY(ask_on_review(run, review, std::move(prompt)));
    // An empty optional means a stop came during the call, so the loop is told to stop and nothing
    // is executed.
    if (!reply)
        return LoopActionEnd{.exit = LoopActionEnd::Exit::Stopped,
                             .failure = fmt::format("Stopped before the command given after {} ran", label)};
    auto parsed = action_parsing::parse_agent_action(*reply, ElementCacheResolver{});
    // Concealing runs before any log line. The action's secure texts are thus remembered, and the
    // kept session reply replaced, before the reply is written anywhere. An unparsed reply passes
    // through unchanged here.
    const std::string concealed = parsed ? conceal_secure_text(*parsed, *reply, run.stop) : *reply;
    if (review == Review::FullText) {
        // Typed texts are shown as their lengths, as everywhere in the logs.
        const std::string shown = action_parsing::loggable_echo_of(concealed, reply->size());
        logger()->info("FULL_TEXT: Raw LLM response: {}", shown);
        log_and_file("DEBUG", fmt::format("FULL_TEXT LLM response:\n{}", shown));
    }
    // A parse failure returns only here, so a FULL_TEXT reply that could not be parsed is still
    // logged above.
    AgentAction action = TRY(std::move(parsed));
    logger()->info("After seeing {}, LLM decided: {}", review == Review::FullText ? "full text" : "all elements",
                   types::to_string(action.action_type));

    // A MEMORY_SAVE given on review is not executed. It is saved, and the stored state is cached
    // so the next step need not observe again.
    if (action.action_type == ActionType::MemorySave) {
        const auto saved = save_memory(run, action);
        if (!saved) return LoopActionEnd{.failure = std::string(kNoMemoryGiven)};
        logger()->info("{} -> MEMORY_SAVE: Added {} chars to memory", label, *saved);
        return LoopActionEnd{.cached = stored_state()};
    }

    auto result = execute_action(run, action);
    if (!result) {
        logger()->error("Failed to execute action after {}: {}", label, result.error());
        // With progress 0 this emits nothing, since update_execution_progress acts only at 100; it
        // can still end the loop if it returns an error.
        TRY_VOID(update_execution_progress(run, fmt::format("Error: {}", result.error()), 0));
        // The pause is cut short by a stop.
        run.clock.sleep_for(500ms, run.stop);
        return LoopActionEnd{.failure = result.error()};
    }
    // FULL_TEXT records just the action type's name; ALL_ELEMENTS records success_label.
    append_history_entry(review == Review::FullText ? std::string(types::to_string(action.action_type))
                                                    : success_label(action),
                         action, result_text(action, *result));
    LoopActionEnd end;
    // An empty result or "OK" is not passed on to the next decision.
    if (!result->empty() && *result != "OK") end.last_result = *result;
    // Complete returns before settling, with no cached state.
    if (action.action_type == ActionType::Complete) {
        logger()->info("Automation marked as completed after {} review", label);
        end.exit = LoopActionEnd::Exit::Completed;
        return end;
    }
    // Settling compares against the state from before the review, and its observation becomes the
    // next step's cached state.
    end.cached = TRY(settle_after_action(run, action, step_state, settle_logs(review)));
    return end;
}

core::Result<LoopActionEnd> full_text_review(const RunContext& run, const AppState& step_state,
                                             const AgentAction& request) {
    logger()->info("LLM requested full text content - performing relaxed scan");
    // Without a pid, the log shows an empty pid and no scan is made.
    const std::string pid = step_state.pid.value_or("");
    const std::string collected =
        step_state.pid ? window_details_collector::macos::macos_action_detector_engine::get_full_text_content_by_pid(pid)
                       : std::string();
    // The reported count is the scan's size when there is a pid, or else the size of the step's
    // existing full text. With no pid and 1200 stored characters, this line logs 1200 while the
    // lines below log an empty pid and 0.
    const std::size_t reported = step_state.pid ? collected.size() : step_state.full_text.value_or("").size();
    log_and_file("INFO", fmt::format("FULL_TEXT relaxed scan collected {} chars", reported));
    logger()->info("FULL_TEXT: Performing relaxed scan for pid {}", pid);
    logger()->info("FULL_TEXT: Got {} chars from relaxed scan", collected.size());

    AppState shown = step_state;
    // An empty scan keeps the step's own full text in the prompt.
    if (!collected.empty()) shown.full_text = collected;
    {
        auto& held = APP_STATE();
        std::lock_guard lock(held.mutex);
        // Without a held state, no history entry or text is written, but the prompt is still built
        // from `shown`.
        if (held.value) {
            held.value->action_history.push_back(
                history_entry("FULL_TEXT", request, "Requested full text content of the page", *held.value));
            held.value->full_text = shown.full_text;
        }
    }
    std::string prompt = create_full_text_prompt(shown);
    logger()->info("FULL_TEXT: Sending prompt to LLM ({} chars total)", prompt.size());
    log_and_file("DEBUG", fmt::format("FULL_TEXT prompt content:\n{}", prompt));
    // act_on_review gets step_state, not `shown`, so settling compares against the step's original
    // observation.
    return act_on_review(run, Review::FullText, step_state, std::move(prompt));
}

core::Result<LoopActionEnd> all_elements_review(const RunContext& run, const AppState& step_state,
                                                const AgentAction& request) {
    logger()->info("LLM requested full element tree - forcing fresh state update with navigation-style wait");
    logger()->info("ALL_ELEMENTS: Initial element count before wait: {}", step_state.elements.size());
    run.clock.sleep_for(500ms, run.stop);
    const wait::WaitCondition conditions[] = {wait::DomStable{.threshold_ms = 800},
                                              wait::MinimumWait{.duration = 500ms}};
    const auto refresh = [&run]() -> core::Result<AppState> { return update_app_state(run); };
    // update_app_state is the refresh used by the wait. If the wait fails, the step's own
    // observation is shown instead.
    auto waited = wait::wait_for_conditions(run, conditions, 1000ms, 500ms, refresh);
    if (!waited) logger()->info("ALL_ELEMENTS: Wait failed, using synchronous update");
    const AppState fresh = waited ? std::move(*waited) : step_state;
    logger()->info("ALL_ELEMENTS: Fresh element count after wait: {} (was {})", fresh.elements.size(),
                   step_state.elements.size());
    {
        // The command that follows is read against the list the model is shown.
        auto& held = APP_STATE();
        std::lock_guard lock(held.mutex);
        if (held.value) {
            held.value->action_history.push_back(
                history_entry("ALL_ELEMENTS", request, "Requested full element tree", fresh));
            held.value->elements = fresh.elements;
        }
    }
    return act_on_review(run, Review::AllElements, step_state, create_all_elements_prompt(fresh));
}

}  // namespace

LoopActionEnd save_memory_as_decided(const RunContext& run, const AppState& step_state, const AgentAction& action) {
    // Without a "memory" parameter the loop goes on from step_state with a failure. With one, it
    // goes on from the stored state, or from step_state when none is held.
    if (!save_memory(run, action)) return {.cached = step_state, .failure = std::string(kNoMemoryGiven)};
    return {.cached = stored_state().value_or(step_state)};
}

core::Result<LoopActionEnd> review_and_act(const RunContext& run, const AppState& step_state,
                                           const AgentAction& request) {
    // Every other action type takes the full-text path, so callers pass only FULL_TEXT or
    // ALL_ELEMENTS here.
    if (request.action_type == ActionType::AllElements) return all_elements_review(run, step_state, request);
    return full_text_review(run, step_state, request);
}

}  // namespace engine::automation_agent_engine
