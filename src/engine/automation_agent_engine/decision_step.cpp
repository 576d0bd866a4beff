/*
 * Makes one decision for the step loop. decide_next_action starts a new masking step, resolves
 * model access, and takes the session path when a model session exists, otherwise the stateless
 * path. The session path sends only an incremental update through a borrowed session. It turns an
 * empty reply into a three-second wait and a PLAN or STUCK reply into a bare wait that
 * handback_signal recognizes. It turns an unparseable reply into a ParseError action until the
 * consecutive count reaches kParseErrorsEndingTheRun. The stateless path rebuilds the full system
 * and user prompts every time and fails the step on any unparseable reply.
 */
#include "engine/automation_agent_engine/decision_step.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/debug_text.hpp"
#include "core/json_parse.hpp"
#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
#include "engine/agent_mode_engine/executor_replies.hpp"
#include "engine/app_commands/app_commands.hpp"
#include "engine/automation_agent_engine/automation_row.hpp"
#include "engine/automation_agent_engine/decision_prompt.hpp"
#include "engine/automation_agent_engine/element_cache_resolver.hpp"
#include "engine/automation_agent_engine/incremental_prompt.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/private_input.hpp"
#include "engine/automation_agent_engine/script_kind.hpp"
#include "engine/automation_agent_engine/session_loan.hpp"
#include "engine/automation_agent_prompt/automation_agent_prompt.hpp"
#include "engine/automation_agent_synthetic_prompt/automation_agent_synthetic_prompt.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/cloud_commands/cloud_policy.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/usage_tracker.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace selection = llm_providers::provider_selection;
using automation_log::log_and_file;
using llm_providers::provider::Provider;
using types::ActionType;
using types::AgentAction;

// At most this many lines of the pretty-printed script go to the stateless context log.
constexpr std::size_t kContextScriptLines = 30;

// Gives the provider label used in the logs; the return after the switch covers a value outside
// the listed cases.
std::string display_name(const selection::ModelAccess& access) {
    switch (access.provider) {
        case Provider::Claude:
            return access.subscription ? "Claude (Subscription)" : "Claude";
        case Provider::OpenAI:
            return "OpenAI";
        case Provider::OpenAICodex:
            return "ChatGPT (Subscription)";
        case Provider::Grok:
            return "Grok";
        case Provider::Gemini:
            return "Gemini";
        case Provider::Proxy:
            return "Proxy";
    }
    return "Claude";
}

// Logs counts and sizes rather than element contents. The history is listed oldest first here,
// which is the reverse of the prompt's numbering.
void log_opening(const types::ExecutionState& execution, const types::AppState& observation) {
    log_and_file("INFO", "===== AUTOMATION DECISION POINT =====");
    log_and_file("INFO",
                 fmt::format("Automation: {} (ID: {})", core::text_cut::echo(execution.automation_name),
                             execution.automation_id));
    log_and_file("INFO", fmt::format("Current app: {}", observation.active_app.value_or("None")));
    log_and_file("INFO", fmt::format("Available elements: {}", observation.elements.size()));
    log_and_file("INFO", fmt::format("Recent actions: {}", observation.action_history.size()));
    log_and_file("INFO", fmt::format("Element tree size: {} chars",
                                     observation.ui_tree ? observation.ui_tree->size() : 0));
    logger()->info("===== RECENT ACTIONS SENT TO LLM =====");
    const auto& history = observation.action_history;
    if (history.empty()) {
        logger()->info("No recent actions to send to LLM");
    } else {
        logger()->info("LLM will see these {} recent actions:", history.size());
        for (std::size_t i = 0; i < history.size(); ++i)
            logger()->info("  {}. {} - {} ({})", i + 1, action_parsing::loggable_text(history[i].action),
                           action_parsing::loggable_text(history[i].result), history[i].screen_summary);
    }
    logger()->info("{}", std::string(42, '='));
}

// The reply as the log may show it: `shown` is the reply with the secrets its
// action typed masked (the reply itself when it typed none or did not parse).
void log_response(const std::string& name, std::string_view reply, std::string_view shown) {
    log_and_file("INFO", fmt::format("===== LLM DECISION RESPONSE ({}) =====", name));
    log_and_file("INFO", fmt::format("Response ({} chars): {}", reply.size(),
                                     action_parsing::loggable_echo_of(shown, reply.size())));
    log_and_file("INFO", "=== END LLM RESPONSE ===");
}

void log_parsed(std::int64_t automation_id, const AgentAction& action) {
    log_and_file("INFO", fmt::format("Parsed action for automation {}: {} | Reasoning: {}", automation_id,
                                     types::to_string(action.action_type),
                                     core::text_cut::echo(action_parsing::loggable_text(action.reasoning))));
}

// Only type, parameters and reasoning are set and the other fields stay empty, which
// handback_signal relies on when it reads a bare wait as a hand-back.
AgentAction wait_action(std::optional<std::map<std::string, std::string>> parameters, std::string reasoning) {
    return {.action_type = ActionType::WaitTime,
            .parameters = std::move(parameters),
            .reasoning = std::move(reasoning)};
}

// The unparseable-reply count after one more; 1 without a session.
std::uint32_t count_parse_error() {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    // Without a session nothing is stored, so every failure counts as the first.
    if (!slot.session) return 1;
    return ++slot.session->consecutive_parse_errors;
}

// Called only after a reply parses, so empty replies and hand-back replies leave the count
// unchanged.
void reset_parse_errors() {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    if (slot.session) slot.session->consecutive_parse_errors = 0;
}

std::optional<std::string> app_commands_for(const types::AppState& observation) {
    // Without a front application there is no command block to apply.
    if (!observation.active_app) return std::nullopt;
    return app_commands::get_app_specific_commands(*observation.active_app);
}

// Applies the command block of the observed application to the session's system
// prompt; logs the rebuild when the application changed.
void apply_commands_to_session(const types::AppState& observation,
                               const std::optional<std::string>& commands) {
    std::optional<std::string> before;
    {
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        if (!slot.session) return;
        // Read under the same lock as the change, so the comparison below sees the application the
        // session had just before the change.
        before = slot.session->current_app;
        slot.session->apply_app_commands(observation.active_app, commands);
    }
    // The comparison runs after the lock is released. An absent application on both sides counts
    // as unchanged, so no rebuild is logged in that case.
    if (before != observation.active_app)
        log_and_file(
            "INFO", fmt::format("System prompt rebuilt: app changed {} -> {} (cache miss expected this turn)",
                                core::debug_text::optional(before),
                                core::debug_text::optional(observation.active_app)));
}

// Sends only the incremental update, after folding the front application's command block into the
// session's system prompt.
core::Result<AgentAction> session_decision(const RunContext& run, const selection::ModelAccess& access,
                                           const std::string& name, const types::ExecutionState& execution,
                                           const types::AppState& observation,
                                           const std::optional<std::string>& last_action_result) {
    // The automation row is loaded only so that the step fails early when the row cannot be read;
    // its value is discarded.
    logger()->info("Using session-based LLM interaction");
    (void)TRY(load_automation(run, execution.automation_id));
    std::string message = create_incremental_prompt(observation, last_action_result);
    logger()->info("Incremental update size: {} characters", message.size());
    const auto commands = app_commands_for(observation);
    apply_commands_to_session(observation, commands);
    log_and_file("INFO", fmt::format("===== LLM DECISION REQUEST ({}) =====", name));
    log_and_file("INFO", "Session-based approach: true");
    log_and_file("INFO", fmt::format("App-specific commands available: {}", commands.has_value()));
    // The prompt holds the screen's values and the history's typed texts: its size only.
    log_and_file("INFO", fmt::format("Incremental prompt: {} chars", message.size()));
    log_and_file("INFO", "=== END LLM REQUEST ===");

    // The session is borrowed from the shared slot for the call and is handed back only after the
    // call succeeds.
    auto loan = lend_session();
    if (!loan) return core::fail("No LLM session available");
    // A failed call leaves the session as it was.
    auto reply = TRY(selection::call_llm_api_with_session(access, loan->session, std::move(message),
                                                          kDecisionMaxTokens, run.stop));
    automation_log::log_token_usage(reply.input_tokens, reply.output_tokens, "DECISION_STEP");
    take_back_session(std::move(*loan));

    const std::string& text = reply.text;
    // A blank or whitespace-only reply becomes a three-second wait rather than an error and does
    // not change the parse-error count.
    if (core::utf8::trim(text).empty()) {
        log_response(name, text, text);
        logger()->warn("LLM returned empty response - likely hit context limit or rate limit");
        log_and_file("WARN", "LLM returned empty response - waiting before retry");
        return wait_action(std::map<std::string, std::string>{{"wait_time", "3"}},
                           "LLM returned empty response - waiting before retry");
    }
    // Handed back to whoever runs the loop: the agent-mode loop asks its planner,
    // the plain step loop re-plans on STUCK.
    const bool plan = agent_mode_engine::is_plan_command(text);
    // PLAN is tested before STUCK. Either reply skips parsing, and the full reply travels as the
    // wait's reasoning.
    if (plan || agent_mode_engine::is_stuck_command(text)) {
        // The progress it reports reaches the planner, rows and events.
        AgentAction handback = wait_action(std::nullopt, text);
        log_response(name, text, conceal_secure_text(handback, text, run.stop));
        log_and_file("INFO",
                     fmt::format("Detected {} command - returning to orchestrator", plan ? "PLAN" : "STUCK"));
        return handback;
    }
    auto parsed = action_parsing::parse_agent_action(text, ElementCacheResolver{});
    if (parsed) {
        log_response(name, text, conceal_secure_text(*parsed, text, run.stop));
        log_parsed(execution.automation_id, *parsed);
        if (parsed->action_type == ActionType::Complete) logger()->info("LLM decided task is complete");
        reset_parse_errors();
        return parsed;
    }
    log_response(name, text, core::typed_secrets::masked(text));
    // Which field an unparseable reply meant is unknown: its typed texts may be
    // secret. What goes back to the model, the step row and the page is a masked
    // echo of the reply, never all of it: one reply must not become a row or a
    // prompt of megabytes. The parser's error quotes the reply masked already.
    const std::string error = core::text_cut::echo(parsed.error());
    // The masked echo replaces the reply kept for the conversation, so the model and the
    // ParseError action carry the same bounded text.
    const std::string shown = unparsed_reply_echo(text);
    replace_kept_reply(shown);
    logger()->error("Failed to parse LLM response: {}", error);
    log_and_file("ERROR", fmt::format("Parse error: {}", error));
    // If kParseErrorsEndingTheRun is N, the Nth consecutive unparseable reply fails the step
    // instead of returning a ParseError action.
    const std::uint32_t count = count_parse_error();
    if (count >= kParseErrorsEndingTheRun) {
        logger()->error("Too many consecutive parse errors ({}), terminating automation", count);
        return core::fail(fmt::format(
            "Automation terminated after {} consecutive parse errors. Last error: {}", count, error));
    }
    // The error, the masked echo and the count travel as string parameters, so error_count is "2"
    // on the second failure in a row.
    return AgentAction{
        .action_type = ActionType::ParseError,
        .parameters =
            std::map<std::string, std::string>{
                {"error", error}, {"response", shown}, {"error_count", std::to_string(count)}},
        .reasoning = fmt::format("Parse error #{}: {}", count, error)};
}

void log_stateless_context(const entity::automation::Automation& row, const types::AppState& observation) {
    logger()->info("===== DECISION MAKING CONTEXT =====");
    logger()->info("Automation: {} (ID: {})", core::text_cut::echo(row.name), row.id);
    logger()->info("Generalized Script:");
    const auto script = core::json_parse::parse_or_discarded(row.generalized_script);
    // A script that is not valid JSON is logged as stored, in a single log call.
    if (script.is_discarded()) {
        logger()->info("  {}", row.generalized_script);
    } else {
        const std::string pretty = script.dump(2);
        std::size_t shown = 0;
        // Walks the two-space pretty-printed script one line at a time. A script of 40 lines logs
        // 30 lines and then the omission note; a script of 30 lines or fewer is logged in full.
        for (std::size_t start = 0; start <= pretty.size(); ++shown) {
            const auto end = pretty.find('\n', start);
            if (shown == kContextScriptLines) {
                logger()->info("  ... [additional script lines omitted]");
                break;
            }
            logger()->info("  {}", pretty.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // Element lines carry the fields' contents: their count only.
    logger()->info("Current UI Elements: {}", observation.elements.size());
    logger()->info("Recent Actions:");
    for (const auto& entry : observation.action_history)
        logger()->info("  {}: {} - {}", entry.timestamp, action_parsing::loggable_text(entry.action),
                       action_parsing::loggable_text(entry.result));
    logger()->info("{}", std::string(35, '='));
}

std::string stateless_system_prompt(const RunContext& run, const entity::automation::Automation& row,
                                    const types::ExecutionState& execution,
                                    const types::AppState& observation) {
    const auto commands = app_commands_for(observation);
    // A script generated from a prompt uses the synthetic system prompt, with the natural-language
    // description in the script's place. Any other script uses the regular prompt with the
    // generalized script.
    const std::string prompt =
        is_prompt_generated_script(row.generalized_script)
            ? automation_agent_synthetic_prompt::get_synthetic_system_prompt_with_context(
                  execution.objective, row.nl_description, row.name, std::nullopt, commands)
            : automation_agent_prompt::get_system_prompt_with_context(
                  execution.objective, row.generalized_script, row.nl_description, row.name, std::nullopt,
                  commands);
    // The cloud policy receives the objective, the script, the description (empty when absent) and
    // the name.
    return cloud_commands::apply_cloud_policy_to_prompt(
        run.store, prompt,
        {execution.objective, row.generalized_script, row.nl_description.value_or(""), row.name});
}

// Builds both prompts from the automation row on every call, because no conversation carries
// earlier context on this path.
core::Result<AgentAction> stateless_decision(const RunContext& run, const selection::ModelAccess& access,
                                             const std::string& name, const types::ExecutionState& execution,
                                             const types::AppState& observation) {
    logger()->info("Using stateless LLM interaction (fallback)");
    const auto row = TRY(load_automation(run, execution.automation_id));
    log_stateless_context(row, observation);
    const std::string user_prompt = create_action_decision_prompt(execution, observation);
    const std::string system_prompt = stateless_system_prompt(run, row, execution, observation);
    log_and_file("INFO", fmt::format("===== LLM DECISION REQUEST ({}) =====", name));
    log_and_file("INFO", "Session-based approach: false (stateless fallback)");
    log_and_file("INFO", fmt::format("System prompt ({} chars):\n{}", system_prompt.size(), system_prompt));
    log_and_file("INFO", fmt::format("User prompt: {} chars", user_prompt.size()));
    log_and_file("INFO", "=== END LLM REQUEST ===");

    auto reply =
        TRY(selection::call_llm_api(access, system_prompt, user_prompt, kDecisionMaxTokens, run.stop));
    automation_log::log_token_usage(reply.input_tokens, reply.output_tokens, "STATELESS_DECISION");
    auto parsed = action_parsing::parse_agent_action(reply.text, ElementCacheResolver{});
    // Unlike the session path, a reply that does not parse fails the step here, without a
    // ParseError action and without touching any counter.
    if (!parsed) {
        log_response(name, reply.text, core::typed_secrets::masked(reply.text));
        return core::fail(core::text_cut::echo(parsed.error()));
    }
    log_response(name, reply.text, conceal_secure_text(*parsed, reply.text, run.stop));
    log_parsed(execution.automation_id, *parsed);
    if (parsed->action_type == ActionType::Complete)
        logger()->info("LLM decided task is complete (stateless mode)");
    return parsed;
}

}  // namespace

std::optional<HandbackSignal> handback_signal(const AgentAction& action) {
    // Only a bare wait counts. The empty-reply wait carries a wait_time parameter, so it is never
    // taken for a hand-back.
    if (action.action_type != ActionType::WaitTime || action.parameters || action.app_name ||
        action.target_element)
        return std::nullopt;
    if (agent_mode_engine::is_plan_command(action.reasoning)) return HandbackSignal::Plan;
    if (agent_mode_engine::is_stuck_command(action.reasoning)) return HandbackSignal::Stuck;
    return std::nullopt;
}

core::Result<AgentAction> decide_next_action(const RunContext& run, const types::ExecutionState& execution,
                                             const types::AppState& observation,
                                             const std::optional<std::string>& last_action_result) {
    // A secret too short to search for is masked only in the step that typed it.
    core::typed_secrets::begin_step();
    log_opening(execution, observation);
    // Model access is resolved from the store on every decision rather than once per run.
    const auto access = TRY(selection::resolve_model_access(run.store));
    const std::string name = display_name(access);
    logger()->info("Using {} provider for LLM interaction", name);
    // The path is chosen on each decision: when a session exists it is used, and otherwise the
    // decision falls back to the stateless prompt.
    if (session_present())
        return session_decision(run, access, name, execution, observation, last_action_result);
    return stateless_decision(run, access, name, execution, observation);
}

}  // namespace engine::automation_agent_engine
