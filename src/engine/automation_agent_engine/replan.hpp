#pragma once
// A new plan for a run whose executor says STUCK: the prompt planner gets the
// objective, what was tried, why it got stuck and the plan that failed, and its
// new numbered steps replace the automation's description. Two re-plans per
// run; REPLAN_COUNT counts every request, refused ones included.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "entity/automation.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::int32_t kMaxReplans = 2;

// The new plan, stored and announced as "automation_replanned"; or the error
// that fails the STUCK action. A stop ends the planner's call at once, and a
// plan that comes after a stop is not stored. `recent_actions` in the caller's order.
core::Result<std::string> trigger_replan(const RunContext& run,
                                         const entity::automation::Automation& automation,
                                         const std::vector<std::string>& recent_actions,
                                         const std::string& reason, std::int32_t step_number);

}  // namespace engine::automation_agent_engine
