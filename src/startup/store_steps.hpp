#pragma once
// The setup steps that bring up the local store: open and migrate it (9), close
// runs left running (10), seed the built-in roles (11) and hand the connection to
// the managed state (12), from then on retrying failed closing writes of runs
// on a timer, plus the model settings read from it (17).

#include "core/result.hpp"
#include "startup/setup_sequence.hpp"

namespace startup {

// Fatal on failure, with the store's start-up message. Also chooses the secret
// store and moves credentials an earlier start left in their rows into it.
core::Result<void> open_database(SetupContext& c);
core::Result<void> interrupt_stale_runs(SetupContext& c);
core::Result<void> seed_roles(SetupContext& c);
core::Result<void> share_connection(SetupContext& c);
// Gives the stored model names and reasoning effort to the provider
// configuration, first clearing a retired subscription model.
core::Result<void> apply_model_settings(SetupContext& c);

}  // namespace startup
