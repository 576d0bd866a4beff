#pragma once
// The engine's stop control: any caller (the stop command, the bots, the bridge,
// the stop-request listener) calls stop_execution. It sets the flag the step loop
// reads every step and requests stop on the stop source of the run holding the
// run slot, which ends the run's sleeps, waits, model calls and child processes
// at once.

#include <atomic>
#include <stop_token>
#include <string_view>

#include "core/result.hpp"

namespace engine::automation_agent_engine {

// The flag façade of the running run's stop token: set by a stop, cleared when
// the run slot admits the next run.
inline std::atomic<bool> SHOULD_STOP_EXECUTION{false};

// The failure of a step that a stop cut off before it finished.
inline constexpr std::string_view kStoppedBeforeTheStepFinished = "Run stopped before this step finished";

// What a run's check points test: the flag, or a stop of the run's own token.
inline bool stop_requested(const std::stop_token& run_stop) {
    return SHOULD_STOP_EXECUTION.load() || run_stop.stop_requested();
}

// Logs the request, sets SHOULD_STOP_EXECUTION and stops the run holding the
// run slot, if any. Never fails today; callers still handle an error.
core::Result<void> stop_execution();

}  // namespace engine::automation_agent_engine
