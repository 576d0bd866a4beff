#pragma once
// What the executor loops need of agent mode: the phase the orchestrator planned
// (none outside agent mode), and the two replies by which the executor hands
// control back to it, "PLAN || ..." and "STUCK || ...".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::agent_mode_engine {

struct AgentPhase {
    std::uint32_t number = 0;
    std::string name;
    std::string goal;
    std::vector<std::string> steps;
    std::vector<std::string> completed_steps;
};

// A copy of the current phase; none outside agent mode (which this build does not
// run yet).
std::optional<AgentPhase> get_current_phase_snapshot();

// The trimmed, upper-cased reply is "PLAN" or begins with "PLAN ||" or "PLAN||".
bool is_plan_command(std::string_view reply);
// The trimmed, upper-cased reply is "STUCK" or begins with "STUCK ||".
bool is_stuck_command(std::string_view reply);

}  // namespace engine::agent_mode_engine
