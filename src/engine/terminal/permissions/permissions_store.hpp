#pragma once
// The one process-wide policy, PERMISSIONS, behind a reader-writer lock and
// loaded from its file on the first access through either accessor. Guards are
// held for short sections only; the one wait under a guard is a save's for
// another process's save of the file (SaveOptions::lock_wait at most), which
// judgements then wait for too.
//
// The file is the policy: another process (the command-line tool, a second
// copy) or the user's editor may change it at any time. Before every use (a
// judgement, a change) the file's identity is compared with the one last read
// or written, and a changed file is read again: this process's own changes
// not yet in the file are applied over the new reading (policy_merge.hpp). A
// save holds the file's lock while it reads the file, applies this process's
// changes to what it read and writes the result, so it writes back no value it
// did not change. A change whose save failed stays in effect until the process
// ends, applied over every later reading.
//
// The file's trust is checked again at every change. One found not believed
// fails closed (permissions_file.hpp), in the default workspace or the folder
// of the policy last believed, and is read again at every change (the user may
// have mended it); only changes that narrow what runs are taken: kept in
// memory, applied again to each new reading, and saved once the file is
// believed again. A file that does not parse is never written over, whether it
// stopped parsing or failed at the first access: the policy in effect stays
// (the defaults, at the first access), only changes that narrow what runs are
// taken, kept in memory, and the file is read anew once it parses again.
//
// A change whose save failed that would widen what the file allows gives way
// to a later edit of the same value in the file (policy_merge.hpp): it is
// dropped, logged, and named in the policy's `dropped` until a later change is
// saved.
//
//   if (get_permissions()->is_blocked(text)) ...
//   auto policy = get_permissions_mut();
//   policy->blocklist.push_back(fragment);
//   save_change(policy);

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/file_identity.hpp"
#include "core/result.hpp"
#include "engine/terminal/permissions/narrowing_change.hpp"
#include "engine/terminal/permissions/permissions_file.hpp"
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

class PolicyStore {
public:
    explicit PolicyStore(SaveOptions options = {}) : options_(std::move(options)) {}

    // The policy in effect, the file read again first where it changed.
    PermissionsReadGuard read();
    // The same, the file's trust checked first: a policy whose file is not
    // believed (or no longer is) is read from the file again, failing closed.
    PermissionsWriteGuard write();
    // Applies a change that only narrows what runs, also while the file is not
    // believed or does not parse. False when it changed nothing. The caller
    // saves with save_change.
    bool narrow(PermissionsWriteGuard& policy, const NarrowingChange& change);
    // Saves this process's changes over the file as it is now, never over a
    // file not believed or not parsed, and notes in `unsaved` why the change
    // is not in the file (or clears the note).
    core::Result<void> save_change(PermissionsWriteGuard& policy);
    // Why a change made in this process is not in the file (its save's
    // failure, or changes dropped for the file's values), without reading the
    // file: none while the policy is unused or every change is saved.
    std::optional<std::string> unsaved_change();
    // Forgets the policy (the session list included): the next access reads the file anew.
    void reset();
    // How often the policy was loaded from scratch (at its first access).
    std::uint64_t loads();

private:
    void load_first();
    bool file_changed() const;
    // The policy this process holds while the file is believed: the file as
    // last read, with its changes.
    const TerminalPermissions& own_view() const { return set_aside_ ? *set_aside_ : *in_effect_; }
    // The file as just read, taken in; true when changes held back meanwhile want saving now.
    bool take(PolicyReading reading);
    void fail_closed(const PolicyReading& reading);
    // The file does not parse: the policy in effect stays, and says why.
    void keep_over_unparsable(const std::string& error);
    core::Result<void> save_now();
    void take_and_save(PolicyReading reading);

    SaveOptions options_;
    std::shared_mutex mutex_;
    std::optional<TerminalPermissions> in_effect_;  // none until the first access
    // This process's own view while the file fails closed.
    std::optional<TerminalPermissions> set_aside_;
    TerminalPermissions base_;  // the file as last read or written
    std::optional<core::FileIdentity> seen_;
    bool read_a_policy_ = false;              // the file parsed once, or was written
    std::vector<NarrowingChange> held_back_;  // taken while the file is not believed
    bool dropped_at_this_change_ = false;     // since the last write()
    std::uint64_t loads_ = 0;
};

inline PolicyStore PERMISSIONS;

PermissionsReadGuard get_permissions();
PermissionsWriteGuard get_permissions_mut();
bool narrow(PermissionsWriteGuard& policy, const NarrowingChange& change);
core::Result<void> save_change(PermissionsWriteGuard& policy);
// The process-wide reset tests go through.
void reset_permissions();

}  // namespace engine::terminal::permissions
