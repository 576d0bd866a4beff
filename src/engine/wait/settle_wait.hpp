#pragma once
// The settle wait after an executed action: by the kind of the action, a plain
// pause, a pause followed by a condition wait on fresh observations, or nothing.
// A condition wait hands its last observation back, so the next step need not
// observe again.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"
#include "engine/wait/wait_condition.hpp"
#include "engine/wait/wait_for_conditions.hpp"

namespace engine::wait {

struct SettlePolicy {
    std::vector<std::string> log_lines;
    std::chrono::milliseconds sleep{0};
    std::vector<WaitCondition> conditions;  // none: no condition wait
    std::chrono::milliseconds max_wait{0};
    std::chrono::milliseconds poll{0};
    // A failed condition wait ends the step loop; otherwise it gives no state.
    bool failure_ends_the_loop = false;
};

// The policy for `action` after a decision made on `step_state`. A WaitTime
// has already paused for its seconds in its own arm and is not paused again.
SettlePolicy settle_policy(const types::AgentAction& action, const types::AppState& step_state);

// Runs the policy: the fresh state of a condition wait, none, or the failure
// that ends the loop. Pauses sleep on the run's clock and end on a stop.
core::Result<std::optional<types::AppState>> smart_wait_after_action(const RunContext& run,
                                                                     const types::AgentAction& action,
                                                                     const types::AppState& step_state,
                                                                     const StateProvider& refresh);

}  // namespace engine::wait
