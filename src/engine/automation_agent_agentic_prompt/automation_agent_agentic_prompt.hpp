#pragma once
// The executor's system prompt in agent mode: the current phase of the
// planner's plan, carried out one command per turn, and the PLAN reply by which
// the executor hands control back to the planner.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine::automation_agent_agentic_prompt {

// Each input is optional; a given objective, phase name, goal or steps text
// gets its block even when empty, a next-phase hint or role only when not empty.
struct AgenticPromptInputs {
    std::optional<std::string> objective;
    std::optional<std::string> phase_name;
    std::optional<std::string> phase_goal;
    std::optional<std::string> steps;  // "1. ...\n2. ..."
    std::optional<std::string> next_phase_hint;
    std::optional<std::string> role_content;
};

// Reads the local date and the home folder; never fails.
std::string get_agentic_system_prompt_with_context(const AgenticPromptInputs& inputs);

struct PlanCommand {
    std::string progress_summary;
    std::string reason;
    bool operator==(const PlanCommand&) const = default;
};

// "PLAN || <progress_summary> || <reason>" and its shorter forms; none when the
// reply does not begin with PLAN.
std::optional<PlanCommand> parse_plan_command(std::string_view reply);

}  // namespace engine::automation_agent_agentic_prompt
