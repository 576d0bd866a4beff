/*
 * Builds a test run context wired to the object's own clock, events, store and stop source, plus
 * copies that differ only in the stop token.
 */
#include "support/test_run.hpp"

#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace test_support {

TestRun::TestRun() : TestRun(ManualClock::Options{}) {}

// context is declared last, so every member it refers to is already constructed.
TestRun::TestRun(ManualClock::Options clock_options)
    : clock(clock_options),
      context{.clock = clock,
              .desktop = platform::desktop::current(),
              .scripts = platform::script::current(),
              .events = events,
              .store = store,
              .stop = stop.get_token()} {}

engine::RunContext TestRun::with_stop(std::stop_token token) const {
    engine::RunContext copy = context;
    copy.stop = std::move(token);
    return copy;
}

}  // namespace test_support
