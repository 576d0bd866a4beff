#pragma once
// Setup steps of the desktop side (see setup_sequence.hpp for the order).

#include "core/result.hpp"
#include "startup/setup_sequence.hpp"

namespace startup {

// Step 13: an allow entry for every installed application (the user's earlier
// choices stay). Failures are logged and do not end the start.
core::Result<void> init_application_permissions(SetupContext& c);

}  // namespace startup
