#pragma once
// The updater that start-up registers for this application, for the update
// commands to obtain. Empty until start-up has built it.

#include <memory>

#include "core/result.hpp"
#include "updater/updater.hpp"

namespace updater {

// Fails when none is registered or it has no usable update endpoint.
core::Result<std::shared_ptr<const Updater>> registered_updater();

// The registered one as it stands, possibly none (for installers that put it back).
std::shared_ptr<const Updater> installed_updater();
void register_updater(std::shared_ptr<const Updater> updater);

}  // namespace updater
