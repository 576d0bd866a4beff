#pragma once
// Setup steps of the desktop side (see setup_sequence.hpp for the order).

#include "core/result.hpp"
#include "startup/setup_sequence.hpp"

namespace startup {

// Step 6: observes the application in front and starts the application-switch
// monitor (not when nothing is in front).
core::Result<void> start_accessibility_monitoring(SetupContext& c);

// Step 7: the recorder reaches the database through the managed state (which
// holds the connection from step 12 on).
core::Result<void> give_recorder_the_handle(SetupContext& c);

// Step 8: starts the thread that notices a changed front application every ten
// seconds or so, as a second watch beside the switch monitor.
core::Result<void> start_accessibility_events(SetupContext& c);

// Step 13: an allow entry for every installed application (the user's earlier
// choices stay). Failures are logged and do not end the start.
core::Result<void> init_application_permissions(SetupContext& c);

// Step 14: starts following the screen lock, once per process.
core::Result<void> register_lock_monitor(SetupContext& c);

}  // namespace startup
