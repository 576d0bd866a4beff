#pragma once
// Waiting until the screen has settled: conditions judged against freshly
// observed application states, polled until all hold or the maximum wait
// passes. Unmet conditions never fail a wait; it goes on with the latest state.

#include <chrono>
#include <functional>
#include <span>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "engine/types/app_state.hpp"
#include "engine/wait/wait_condition.hpp"

namespace engine::wait {

// Observes the front application afresh (the step loop passes its observation).
using StateProvider = std::function<core::Result<engine::types::AppState>()>;

// Every wait is capped at this, whatever the caller asks for.
inline constexpr std::chrono::milliseconds max_wait_cap{60'000};

// Returns the last observed state, the provider's error, or "No app state
// available after timeout" when the time ran out before any observation. Time
// is the run's clock; a stop request on the run's token ends the wait at once
// with the last state.
core::Result<engine::types::AppState> wait_for_conditions(const RunContext& run,
                                                          std::span<const WaitCondition> conditions,
                                                          std::chrono::milliseconds max_wait,
                                                          std::chrono::milliseconds poll_interval,
                                                          const StateProvider& provider);

}  // namespace engine::wait
