/*
 * Builds a re-planning prompt when the executor reports it is stuck, asks the planner for fresh
 * steps, checks that they form a plan, then stores and announces them. trigger_replan first bumps
 * the shared REPLAN_COUNT and refuses once it passes kMaxReplans. It then numbers the recent
 * actions, resolves the planner's credential from the "api_choice" setting, and calls the script
 * generator with the run's stop token. Each of these ends with an error: a stop after the call, an
 * empty or DIRECT_RESPONSE reply, or a failed database write. Only a plan that was stored is
 * emitted as "automation_replanned" and returned. The anonymous-namespace helpers only build text
 * and check it.
 */
#include "engine/automation_agent_engine/replan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/script_generator/script_generator.hpp"
#include "repository/automation_repository.hpp"
#include "settings/access.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace selection = llm_providers::provider_selection;

// Numbers the actions from 1 in the caller's order, so {"click A", "type B"} becomes "1. click
// A\n2. type B".
std::string history_text(const std::vector<std::string>& actions) {
    // A fixed sentence keeps the prompt's history section from being blank when nothing was
    // recorded.
    if (actions.empty()) return "No actions were recorded";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < actions.size(); ++i)
        lines.push_back(fmt::format("{}. {}", i + 1, actions[i]));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

std::string replan_text(const entity::automation::Automation& automation, std::int32_t step_number,
                        const std::string& history, const std::string& reason) {
    // The automation's current description is the plan that failed, so it is quoted back as the
    // plan not to repeat.
    const std::string previous = automation.nl_description.value_or("(no previous plan)");
    return fmt::format(
        "REPLAN NEEDED - The executor got stuck and needs a NEW approach.\n\nOBJECTIVE: {}\n\nWHAT WAS TRIED "
        "(execution history - {} steps taken):\n{}\n\nWHY IT GOT STUCK: {}\n\nPREVIOUS PLAN THAT DIDN'T "
        "WORK:\n{}\n\n"
        "YOUR TASK: Create a COMPLETELY DIFFERENT plan to achieve the objective.\n- DO NOT repeat what was "
        "already "
        "tried\n- Consider alternative apps, different websites, or simpler approaches\n- Learn from what "
        "failed and "
        "avoid similar patterns\n- If something was clicked multiple times without progress, that element "
        "probably "
        "doesn't work\n- If a site/app seems unresponsive, try a different one",
        automation.objective, step_number, history, reason, previous);
}

// The credential `api_choice` names; a missing key, user or token is the empty
// text, only a failed subscription sign-in is an error.
core::Result<std::string> planner_credential(const RunContext& run, const std::string& api_choice) {
    // On success the resolved access carries the credential, which is moved out as the result.
    auto access = selection::resolve_model_access(run.store, {.api_choice = api_choice});
    if (access) return std::move(access->credential);
    if (selection::provider_for_choice(api_choice) == selection::Provider::OpenAICodex)
        return core::fail(std::move(access.error()));
    // Any other failed resolution gives the empty text, and the generator is still built with it.
    return std::string();
}

// A direct answer or an empty text is no plan to follow.
std::optional<std::string> why_not_a_plan(std::string_view steps) {
    // Trimming first makes a whitespace-only reply count as empty, and lets a DIRECT_RESPONSE
    // after leading spaces still be refused.
    const std::string_view trimmed = core::utf8::trim(steps);
    if (trimmed.empty()) return "the planner returned no steps";
    if (trimmed.starts_with("DIRECT_RESPONSE")) return "the planner answered directly instead of planning";
    return std::nullopt;
}

// Used only for the success log. It counts newlines plus one, so "a\nb\nc" gives 3, the empty text
// gives 1, and a trailing newline adds a line.
std::size_t line_count(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
}

}  // namespace

core::Result<std::string> trigger_replan(const RunContext& run,
                                         const entity::automation::Automation& automation,
                                         const std::vector<std::string>& recent_actions,
                                         const std::string& reason, std::int32_t step_number) {
    // fetch_add returns the value before the increment, so the first request sees 1. Refused
    // requests still increment, so the third and every later request see 3 or more and fail.
    const std::int32_t count = REPLAN_COUNT.fetch_add(1) + 1;
    logger()->info("🔄 REPLAN #{}: LLM signaled STUCK at step {}. Reason: {}", count, step_number, reason);
    if (count > kMaxReplans) {
        logger()->warn("Maximum replan count ({}) exceeded, continuing without replan", count);
        return core::fail("Maximum replan count exceeded");
    }
    // The prompt is built only after the limit check passes, so a refused request spends no
    // planner call.
    const std::string prompt = replan_text(automation, step_number, history_text(recent_actions), reason);
    const std::string api_choice = settings::access::read_setting_value(run.store, "api_choice");
    // A failed subscription sign-in returns here as this function's error, before the planner is
    // built.
    const std::string credential = TRY(planner_credential(run, api_choice));

    logger()->info("Calling planner to regenerate plan...");
    const script_generator::ScriptGenerator planner(credential, api_choice);
    auto planned = planner.generate_nl_description_and_name_from_prompt(prompt, automation.name, {},
                                                                        std::nullopt, std::nullopt, run.stop);
    // A plan that arrives after a stop belongs to no run any more.
    if (stop_requested(run.stop)) return core::fail("Stopped while re-planning");
    // A reply that arrived but is no plan becomes an error, so that one branch below logs and
    // reports both kinds of failure.
    if (planned)
        if (auto refused = why_not_a_plan(planned->steps)) planned = core::fail(std::move(*refused));
    if (!planned) {
        logger()->error("❌ Replan failed: {}", planned.error());
        return core::fail(fmt::format("Replan failed: {}", planned.error()));
    }
    std::string plan = std::move(planned->steps);
    logger()->info("✅ Replan successful, got new plan with {} steps", line_count(plan));

    // The plan outlives the run and is shown, shared and sent to paired clients:
    // it keeps the run's secrets masked. The executor reads it as the planner wrote it.
    auto stored = run.store.db([&](SQLite::Database& db) {
        // Only the masked copy reaches the database; the unmasked `plan` is what the function
        // returns.
        return repository::automation_repository::update_nl_description(db, automation.id,
                                                                        core::typed_secrets::masked(plan));
    });
    // A failed write returns an error and skips the event, so clients are never told of a plan
    // that was not stored.
    if (!stored) {
        std::string error = fmt::format("Failed to update automation: {}", stored.error());
        logger()->error("Failed to update automation with new plan: {}", error);
        return core::fail(std::move(error));
    }
    // replanNumber is the same count that was logged, including refused requests before this one.
    run.events.emit("automation_replanned",
                    {{"automationId", automation.id}, {"replanNumber", count}, {"newPlan", plan}});
    return plan;
}

}  // namespace engine::automation_agent_engine
