#pragma once
// The replies by which the executor hands control back to the planner
// ("PLAN || ...", "STUCK || ..."), and the recent-actions text the planner is
// shown.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/app_state.hpp"

namespace engine::agent_mode_engine {

// What the executor tells the planner when it asks for a new plan.
struct PlanRequest {
    std::string progress_summary;
    std::string reason;
    bool operator==(const PlanRequest&) const = default;
};

// The trimmed reply, ASCII letters upper-cased, is "PLAN" or begins with
// "PLAN ||" or "PLAN||".
bool is_plan_command(std::string_view reply);
// Likewise for "STUCK".
bool is_stuck_command(std::string_view reply);

// The reason is the text after the first "||", or the whole trimmed reply when
// nothing follows one.
PlanRequest stuck_to_plan_request(std::string_view reply);

// The last `limit` items, oldest first, as "{n}. {action} - {result}";
// "No actions taken yet" when there are none.
std::string summarize_recent_actions(const std::vector<types::EnhancedAction>& history, std::size_t limit);

}  // namespace engine::agent_mode_engine
