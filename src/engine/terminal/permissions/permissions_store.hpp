#pragma once
// The one process-wide policy, PERMISSIONS, behind a reader-writer lock and
// loaded from its file on the first access through either accessor. Guards are
// held for short sections only, never across a wait.
//
//   if (get_permissions()->is_blocked(text)) ...
//   auto policy = get_permissions_mut();
//   policy->blocklist.push_back(fragment);
//   save(*policy);

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace engine::terminal::permissions {

template <class Lock, class Value>
class PolicyGuard {
public:
    PolicyGuard(Lock lock, Value& value) : lock_(std::move(lock)), value_(&value) {}
    Value* operator->() const { return value_; }
    Value& operator*() const { return *value_; }

private:
    Lock lock_;
    Value* value_;
};

using PermissionsReadGuard = PolicyGuard<std::shared_lock<std::shared_mutex>, const TerminalPermissions>;
using PermissionsWriteGuard = PolicyGuard<std::unique_lock<std::shared_mutex>, TerminalPermissions>;

struct PermissionsSlot {
    std::shared_mutex mutex;
    std::optional<TerminalPermissions> policy;  // none until the first access
    std::uint64_t loads = 0;                    // how often it was read from the file
};

inline PermissionsSlot PERMISSIONS;

PermissionsReadGuard get_permissions();
// A policy whose file is not believed is read from the file again first.
PermissionsWriteGuard get_permissions_mut();

// Forgets the loaded policy (the session list included); the next access reads
// the file again. The process-wide reset tests go through.
void reset_permissions();

}  // namespace engine::terminal::permissions
