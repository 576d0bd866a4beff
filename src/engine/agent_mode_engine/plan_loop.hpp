#pragma once
// Detection of an executor that keeps asking for a new plan for the same
// reason: three similar PLAN reasons within a minute are a loop.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.hpp"

namespace engine::agent_mode_engine {

struct PlanCallRecord {
    std::string reason;  // lower-cased
    std::chrono::steady_clock::time_point at;
};

inline constexpr std::size_t kPlanCallHistoryLength = 10;

// The last PLAN requests, oldest first, at most kPlanCallHistoryLength.
core::Guarded<std::vector<PlanCallRecord>>& PLAN_CALL_HISTORY();

// Records one PLAN request at the process clock's monotonic time; the loop
// message when it and the two before it are similar and came within 60 s.
std::optional<std::string> track_plan_call(std::string_view reason, std::string_view progress_summary);
void clear_plan_history();

}  // namespace engine::agent_mode_engine
