#pragma once
// Seeds one allow entry per installed application at every start, keeping the
// entries (and so the user's choices) that exist already.

#include "configuration/state.hpp"
#include "entity/permission.hpp"
#include "platform/desktop/desktop.hpp"

namespace permissions::permissions_engine_macos {

// The entry of one installed application, allowed. Its key is the main
// executable's path, or the bundle's path for an application without one (so
// such applications do not all share the empty key).
entity::permission::Permission map_apps_to_permissions(const platform::desktop::InstalledApplication& app);

// Lists the installed applications through the desktop layer, leaves out system
// components (a bundle under "/System/Library") and inserts the entries in one
// transaction. Failures are logged; nothing is seeded then.
void init_permissions(const configuration::state::ServiceAccess& access);

}  // namespace permissions::permissions_engine_macos
