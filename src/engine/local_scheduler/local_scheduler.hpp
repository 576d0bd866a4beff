#pragma once
// The local scheduler: one schedule checker per process, ticking on a timer of
// the runtime (no thread is held between ticks) from the first start on.
//
//   start_scheduler({.store = state, .runs = std::make_shared<EngineRuns>(...), .runtime = core::runtime()});

#include <atomic>
#include <chrono>
#include <memory>

#include "configuration/state.hpp"
#include "engine/local_scheduler/scheduled_runs.hpp"

namespace core {
class Runtime;
}

namespace engine::local_scheduler {

// Set by the first start; a tick that finds it false ends the checker.
std::atomic<bool>& SCHEDULER_RUNNING();

struct SchedulerSetup {
    std::shared_ptr<const configuration::state::ServiceAccess> store;
    std::shared_ptr<ScheduledRuns> runs;
    // The checker lives as long as this runtime carries its timer.
    core::Runtime& runtime;
    // The first tick comes one interval after the start.
    std::chrono::milliseconds interval = std::chrono::seconds(30);
};

// Starts the checker unless one runs already (then only logs); returns at once.
void start_scheduler(SchedulerSetup setup);

}  // namespace engine::local_scheduler
