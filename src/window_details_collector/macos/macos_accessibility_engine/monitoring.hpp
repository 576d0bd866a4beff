#pragma once
// The two threads that keep the front application observed while Vestrel runs:
// the application-switch monitor (every 200 ms) and the accessibility event
// thread (every tenth turn: about every half second until it observes an
// application, then turns of 1 s). Both run until the program ends.

#include <cstdint>
#include <stop_token>

#include "core/clock.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {

// Observes the application in front (not Vestrel's own process) and starts the
// application-switch monitor; with nothing in front, neither happens. Started
// once per process.
void initialize_continuous_monitoring();
// Starts the accessibility event thread, once per process.
void start_accessibility_event_thread();

// The monitor's body: observes every application that comes to the front,
// except the process `own_pid`.
void run_app_switch_monitor(std::int32_t own_pid, core::Clock& clock, std::stop_token stop);
// The event thread's body: every tenth turn, observes the front application
// when its name changed. Turns end at once while this thread observes nothing
// (with the 50 ms pause between turns, a look every 500 ms) and last 1 s once
// it does.
void run_accessibility_event_loop(core::Clock& clock, std::stop_token stop);

}  // namespace window_details_collector::macos::macos_accessibility_engine
