#pragma once
// What a run and everything under it receive instead of reaching for
// process-wide state. The run entry point builds it once; the code below takes
// it by reference, and core-level calls get only the part they need (a sleep or
// an HTTP call gets `stop`).
//
//   auto lease = TRY(automation_agent_engine::RUN_SLOT().take());  // stop_execution reaches this run
//   RunContext run{.clock = core::clock(), ..., .stop = lease.stop_token()};

#include <stop_token>

#include "configuration/state.hpp"
#include "core/clock.hpp"
#include "core/events.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace engine {

struct RunContext {
    core::Clock& clock;
    platform::desktop::Desktop& desktop;
    platform::script::ScriptRunner& scripts;
    core::AppHandle& events;
    const configuration::state::ServiceAccess& store;
    // From the run's own stop source: a stop of this run never reaches another.
    std::stop_token stop;
};

}  // namespace engine
