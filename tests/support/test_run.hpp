#pragma once
// A run context for tests: a manual clock, the process-wide desktop and script
// runner, an event handle, a store without a database and a stop source of the
// run's own.
//
//   test_support::TestRun run({.auto_advance = true});
//   wait_for_conditions(run.context, ...);
//   run.stop.request_stop();

#include <stop_token>

#include "configuration/state.hpp"
#include "core/events.hpp"
#include "engine/run_context.hpp"
#include "support/manual_clock.hpp"

namespace test_support {

struct TestRun {
    TestRun();
    explicit TestRun(ManualClock::Options clock_options);
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    // The context with another stop token, such as a run slot lease's.
    engine::RunContext with_stop(std::stop_token token) const;

    ManualClock clock;
    core::AppHandle events;
    configuration::state::AppState store;
    std::stop_source stop;
    engine::RunContext context;
};

}  // namespace test_support
