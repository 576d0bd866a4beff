#pragma once
// Two small steps of the agent-mode loop between actions: moving the executor
// onto a newly planned phase, and the factual note that tells the executor what
// an action visibly changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// Installs the executor prompt of the current phase in the run's conversation
// (when there is one), forgets the PLAN calls made for the previous phase and
// returns the text that tells the executor to start the new steps.
std::string apply_phase_transition_ack(std::string_view objective, std::uint32_t phase_number,
                                       std::string_view phase_name, std::string_view goal,
                                       const std::vector<std::string>& steps);

// What changed between the observation before an action and `after`: the front
// application, the element count (beyond 5 either way) and a confirmation for
// the kinds that have one, joined by "; "; none when nothing is worth saying.
std::optional<std::string> generate_verification_message(const types::AgentAction& action,
                                                         const types::AppState& after,
                                                         std::string_view app_before,
                                                         std::int32_t elements_before);

}  // namespace engine::automation_agent_engine
