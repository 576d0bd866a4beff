#pragma once
// One phase of an agent-mode plan: what the planner asked the executor to do
// next. A plain value, copied into and out of the process-wide current phase.

#include <cstdint>
#include <string>
#include <vector>

namespace engine::agent_mode_engine {

struct AgentPhase {
    std::string name;  // empty only for a plan that came as a bare numbered list
    std::uint32_t phase_number = 1;
    std::string goal;
    std::vector<std::string> steps;  // without their numbers
    std::string next_phase_hint;     // never filled by the planner's reply
    std::vector<std::string> completed_steps;

    bool operator==(const AgentPhase&) const = default;
};

}  // namespace engine::agent_mode_engine
