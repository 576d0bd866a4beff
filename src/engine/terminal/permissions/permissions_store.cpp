#include "engine/terminal/permissions/permissions_store.hpp"

#include "engine/terminal/permissions/permissions_file.hpp"

namespace engine::terminal::permissions {
namespace {

// Under the write lock.
void load_now() {
    PERMISSIONS.policy = load();
    ++PERMISSIONS.loads;
}

}  // namespace

PermissionsReadGuard get_permissions() {
    {
        std::shared_lock lock(PERMISSIONS.mutex);
        if (PERMISSIONS.policy) return {std::move(lock), *PERMISSIONS.policy};
    }
    // Loaded under the write lock, so concurrent first users wait for one load.
    {
        std::unique_lock lock(PERMISSIONS.mutex);
        if (!PERMISSIONS.policy) load_now();
    }
    return get_permissions();
}

PermissionsWriteGuard get_permissions_mut() {
    std::unique_lock lock(PERMISSIONS.mutex);
    // A file not believed is checked again at every change: the user may have mended it.
    if (!PERMISSIONS.policy) {
        load_now();
    } else if (PERMISSIONS.policy->distrusted) {
        auto session = std::move(PERMISSIONS.policy->session_allowlist);
        load_now();
        PERMISSIONS.policy->session_allowlist = std::move(session);
    }
    return {std::move(lock), *PERMISSIONS.policy};
}

void reset_permissions() {
    std::unique_lock lock(PERMISSIONS.mutex);
    PERMISSIONS.policy.reset();
}

}  // namespace engine::terminal::permissions
