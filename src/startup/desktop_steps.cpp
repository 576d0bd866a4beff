#include "startup/desktop_steps.hpp"

#include "permissions/permissions_engine_macos/permissions_engine_macos.hpp"

namespace startup {

core::Result<void> init_application_permissions(SetupContext& c) {
    permissions::permissions_engine_macos::init_permissions(*c.app_state);
    return {};
}

}  // namespace startup
