#pragma once
// The update check of every start (setup step 19): asks the updater once whether
// the update server offers a newer version and announces it to the page with
// "update-available" {version, date, body}. Later checks and installing are the
// update commands' business.

#include "core/events.hpp"
#include "updater/updater.hpp"

namespace startup {

// Runs the check to its end: every outcome is logged, none is thrown; without a
// configured update endpoint nothing is fetched and one line says so.
void check_for_update_on_startup(const updater::Updater& updater, core::AppHandle& handle);

}  // namespace startup
