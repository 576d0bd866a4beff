/*
 * Two helpers for the agent-mode loop. apply_phase_transition_ack swaps the conversation's base
 * system prompt under the LLM_SESSION lock, clears the plan history, and returns the
 * acknowledgement that lists the new steps. generate_verification_message compares the observation
 * after an action with the application name and element count taken before it, and joins whatever
 * fragments apply.
 */
#include "engine/automation_agent_engine/phase_transition.hpp"

#include <fmt/format.h>

#include <mutex>

#include "core/utf8.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/agent_mode_engine/plan_loop.hpp"
#include "engine/usage_tracker.hpp"

namespace engine::automation_agent_engine {
namespace {

using types::ActionType;

// The element change must exceed this in either direction: a change of exactly 5 is not reported,
// while 6 is.
constexpr std::int32_t kElementChangeWorthNoting = 5;

std::string steps_text(const std::vector<std::string>& steps) {
    // Steps are numbered from 1; an empty list gets a placeholder line instead.
    if (steps.empty()) return "  (no steps provided)";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < steps.size(); ++i) lines.push_back(fmt::format("  {}. {}", i + 1, steps[i]));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

std::optional<std::string> action_fragment(const types::AgentAction& action, std::string_view current_app) {
    switch (action.action_type) {
        // Confirmed only when the lowercased front application contains the lowercased requested
        // name. For example, "calc" is found in "calculator". Otherwise no fragment is added.
        case ActionType::LaunchApp: {
            if (!action.app_name) return std::nullopt;
            const std::string wanted = core::utf8::to_lower(*action.app_name);
            if (core::utf8::to_lower(current_app).find(wanted) == std::string::npos) return std::nullopt;
            return fmt::format("{} launched successfully", *action.app_name);
        }
        // Clicks, typing and navigation always add a confirmation, so after them the message is
        // never empty.
        case ActionType::ClickElement:
            return "Click executed";
        case ActionType::TypeText:
            return "Text typed";
        case ActionType::NavigateURL:
            return "URL navigation initiated";
        case ActionType::PressKey: {
            // A key press is confirmed only when the action names its key.
            if (!action.parameters) return std::nullopt;
            const auto key = action.parameters->find("key");
            if (key == action.parameters->end()) return std::nullopt;
            return fmt::format("Pressed {}", key->second);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string apply_phase_transition_ack(std::string_view objective, std::uint32_t phase_number,
                                       std::string_view phase_name, std::string_view goal,
                                       const std::vector<std::string>& steps) {
    // Built before the conversation is locked: it takes the phase and role locks.
    std::string prompt = agent_mode_engine::get_executor_system_prompt(objective);
    {
        // The prompt is installed under the session mutex. Without a session, the prompt is simply
        // dropped.
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        if (slot.session) slot.session->set_base_system_prompt(std::move(prompt));
    }
    // The plan history is cleared only after the new prompt is in place.
    agent_mode_engine::clear_plan_history();
    return fmt::format(
        "Orchestrator response received — advancing to next phase.\n\nPhase {}: {}\nGoal: {}\nSteps:\n{}\n\n"
        "Begin executing step 1 now. Do NOT call PLAN again — the orchestrator has already provided this plan.",
        phase_number, phase_name, goal, steps_text(steps));
}

std::optional<std::string> generate_verification_message(const types::AgentAction& action,
                                                         const types::AppState& after,
                                                         std::string_view app_before,
                                                         std::int32_t elements_before) {
    std::vector<std::string> fragments;
    const std::string current_app = after.active_app.value_or("");
    // An empty application name after the action is never reported as a change.
    if (!current_app.empty() && current_app != app_before)
        fragments.push_back(fmt::format("App changed to: {}", current_app));
    // A signed difference. For example, 40 elements before and 47 after gives 7, reported as
    // expanded. 30 after gives -10, reported as 10 fewer.
    const std::int32_t change = static_cast<std::int32_t>(after.elements.size()) - elements_before;
    if (change > kElementChangeWorthNoting)
        fragments.push_back(fmt::format("UI expanded: {} new elements visible", change));
    else if (change < -kElementChangeWorthNoting)
        fragments.push_back(fmt::format("UI simplified: {} fewer elements", -change));
    if (auto fragment = action_fragment(action, current_app)) fragments.push_back(std::move(*fragment));
    if (fragments.empty()) return std::nullopt;
    // The fragments are joined in a fixed order: application, element count, then the action's own
    // confirmation.
    return fmt::format("{}", fmt::join(fragments, "; "));
}

}  // namespace engine::automation_agent_engine
