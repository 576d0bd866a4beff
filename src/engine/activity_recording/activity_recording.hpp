#pragma once
// Where the recorder's rows go: activity_logs, through the managed state's
// shared connection. Start-up connects the two once the state exists.

#include <memory>

#include "configuration/state.hpp"

namespace engine::activity_recording {

// Makes the recorder and the keyboard monitor store their rows through `app`.
void store_recorded_rows_in(std::shared_ptr<const configuration::state::ServiceAccess> app);

}  // namespace engine::activity_recording
