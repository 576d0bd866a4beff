#pragma once
// The settle wait after an action the step loop carried out, with the
// observation stage as its refresh and the log lines of the kind of step: an
// ordinary step, or a command given after a FULL_TEXT or ALL_ELEMENTS review.

#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

struct SettleLogs {
    // Follows "Got fresh app state from smart wait" in the process log.
    std::string_view fresh_suffix;
    // Follows each run-log line ("Starting smart_wait_after_action for {}", ...);
    // none: the step writes no run-log lines about the wait.
    std::optional<std::string_view> run_log_suffix;
};

inline constexpr SettleLogs kOrdinaryStepSettle{"", ""};

// The fresh state for the next step, none, or the failure that ends the loop.
core::Result<std::optional<types::AppState>> settle_after_action(const RunContext& run,
                                                                 const types::AgentAction& action,
                                                                 const types::AppState& step_state,
                                                                 const SettleLogs& logs);

}  // namespace engine::automation_agent_engine
