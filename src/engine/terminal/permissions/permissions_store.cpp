#include "engine/terminal/permissions/permissions_store.hpp"

#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/permissions_file.hpp"

namespace engine::terminal::permissions {
namespace {

// Under the write lock.
void load_now() {
    PERMISSIONS.policy = load();
    ++PERMISSIONS.loads;
}

// Under the write lock: the file read again, with what lives only in memory
// kept, and the changes held back applied (and saved once it is believed).
void reload_keeping_memory() {
    auto before = std::move(*PERMISSIONS.policy);
    load_now();
    auto& now = *PERMISSIONS.policy;
    now.session_allowlist = std::move(before.session_allowlist);
    now.unsaved = std::move(before.unsaved);
    for (const auto& change : PERMISSIONS.held_back) change.apply_to(now);
    if (now.distrusted || PERMISSIONS.held_back.empty()) return;
    logger()->info(
        "The terminal policy file is trusted again; the {} changes made meanwhile are applied to it",
        PERMISSIONS.held_back.size());
    PERMISSIONS.held_back.clear();
    if (auto saved = save_change(now); !saved)
        logger()->warn("Failed to save terminal permissions: {}", saved.error());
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
    // The file's trust is checked again at every change: the user may have mended a file not
    // believed, and others may have been let change one that was. Either is then read anew.
    if (!PERMISSIONS.policy)
        load_now();
    else if (PERMISSIONS.policy->distrusted || distrust_now(*PERMISSIONS.policy))
        reload_keeping_memory();
    return {std::move(lock), *PERMISSIONS.policy};
}

bool narrow(PermissionsWriteGuard& policy, const NarrowingChange& change) {
    if (!change.apply_to(*policy)) return false;
    if (policy->distrusted) PERMISSIONS.held_back.push_back(change);
    return true;
}

core::Result<void> save_change(TerminalPermissions& policy) {
    auto saved = save(policy);
    if (saved)
        policy.unsaved.reset();
    else
        policy.unsaved = saved.error();
    return saved;
}

void reset_permissions() {
    std::unique_lock lock(PERMISSIONS.mutex);
    PERMISSIONS.policy.reset();
    PERMISSIONS.held_back.clear();
}

}  // namespace engine::terminal::permissions
