/*
 * Recognises a PLAN reply from the executor and splits it on its first two "||" separators into a
 * trimmed progress summary and reason.
 */
#include "core/ascii_case.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_agentic_prompt/automation_agent_agentic_prompt.hpp"

namespace engine::automation_agent_agentic_prompt {

std::optional<PlanCommand> parse_plan_command(std::string_view reply) {
    const std::string_view trimmed = core::utf8::trim(reply);
    // The prefix check is case-insensitive, so "plan || ..." counts too.
    if (!core::ascii_case::to_upper(trimmed).starts_with("PLAN")) return std::nullopt;
    const auto first = trimmed.find("||");
    // A bare "PLAN" gets this default reason and an empty summary.
    if (first == trimmed.npos) return PlanCommand{.reason = "Executor requested plan"};
    const std::string_view rest = trimmed.substr(first + 2);
    const auto second = rest.find("||");
    if (second == rest.npos) return PlanCommand{.reason = std::string(core::utf8::trim(rest))};
    // E.g. "PLAN || Stuck || no results" gives summary "Stuck" and reason "no results"; a third
    // "||" stays in the reason.
    return PlanCommand{.progress_summary = std::string(core::utf8::trim(rest.substr(0, second))),
                       .reason = std::string(core::utf8::trim(rest.substr(second + 2)))};
}

}  // namespace engine::automation_agent_agentic_prompt
