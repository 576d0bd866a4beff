#pragma once
// The one process-wide policy, PERMISSIONS, behind a reader-writer lock and
// loaded from its file on the first access through either accessor. Guards are
// held for short sections only, never across a wait.
//
// The file's trust is checked again at every change. One found not believed
// (at load or since) is read again at every change (the user may have mended
// it), and only changes that narrow what runs are taken: kept in memory,
// applied again to each new reading, and saved once the file is believed again.
//
//   if (get_permissions()->is_blocked(text)) ...
//   auto policy = get_permissions_mut();
//   policy->blocklist.push_back(fragment);
//   save_change(*policy);

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "core/result.hpp"
#include "engine/terminal/permissions/narrowing_change.hpp"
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
    std::vector<NarrowingChange> held_back;     // taken while the file is not believed
};

inline PermissionsSlot PERMISSIONS;

PermissionsReadGuard get_permissions();
// The file's trust checked first: a policy whose file is not believed (or no
// longer is) is read from the file again, failing closed.
PermissionsWriteGuard get_permissions_mut();

// Applies a change that only narrows what runs, also while the file is not
// believed (then it is held back for the file's next reading). False when it
// changed nothing. The caller saves with save_change.
bool narrow(PermissionsWriteGuard& policy, const NarrowingChange& change);

// Saves the whole policy after a change, never over a file not believed, and
// notes in `unsaved` why the change is not in the file (or clears the note).
core::Result<void> save_change(TerminalPermissions& policy);

// Forgets the loaded policy (the session list included); the next access reads
// the file again. The process-wide reset tests go through.
void reset_permissions();

}  // namespace engine::terminal::permissions
