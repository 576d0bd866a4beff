#pragma once
// The engine's stop control: any caller (the stop command, the bots, the bridge,
// the stop-request listener) calls stop_execution. It sets the flag the step loop
// reads every step and requests stop on the active run's stop source, which ends
// the run's sleeps, waits, model calls and child processes at once.

#include <atomic>
#include <stop_token>

#include "core/result.hpp"

namespace engine::automation_agent_engine {

inline std::atomic<bool> SHOULD_STOP_EXECUTION{false};

// Makes a run's stop source the one that stop_execution reaches, for the life of
// the object; the run entry point holds it while the run goes on. A later
// registration takes over from an earlier one.
class ActiveRun {
public:
    explicit ActiveRun(std::stop_source source);
    ~ActiveRun();
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    std::stop_source source_;
};

// Logs the request, sets SHOULD_STOP_EXECUTION and requests stop on the active
// run's source, if any. Never fails today; callers still handle an error.
core::Result<void> stop_execution();

}  // namespace engine::automation_agent_engine
