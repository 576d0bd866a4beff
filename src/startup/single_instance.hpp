#pragma once
// One Vestrel per user. The lock file "dorvan_notes.lock" in a per-user folder
// (lock_folder) holds the running copy's process id, and the copy holds the
// slot named after it (core/exclusive_slot.hpp) for as long as it lives: not a
// lock on the file, which a confined command that can read it could take too.
// The slot, not the file's content, decides: a file whose slot nobody holds is
// stale and is taken over, whatever it says; two copies started at once cannot
// both win.
//
// Namespace `startup` is the program's own module (process entry, builder and
// setup); `main` itself is reserved for the entry function.

#include <filesystem>
#include <mutex>
#include <optional>

#include "core/exclusive_slot.hpp"
#include "core/result.hpp"

namespace startup {

inline constexpr const char* kLockFileName = "dorvan_notes.lock";
// check_single_instance's refusal while another copy holds the lock.
inline constexpr const char* kAlreadyRunning = "Another instance is already running";

// A lock file this process holds, through its slot.
struct HeldLock {
    std::filesystem::path path;
    core::ExclusiveSlot slot;
};

// The lock file to remove at shutdown: set once the guard succeeds, emptied by
// the first cleanup_lock_file.
struct LockFileSlot {
    std::mutex mutex;
    std::optional<HeldLock> held;
};
inline LockFileSlot LOCK_FILE_PATH;

// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp; a folder other users may write
// (group- or world-writable, sticky as /tmp or not) is replaced by this user's
// own folder in it (private_folder_in): never the shared folder itself, where a
// file another user left could refuse the start.
core::Result<std::filesystem::path> lock_folder();

// The folder "vestrel-<uid>" inside `shared` (a folder other users may write):
// created with mode 0700 when missing, tightened to 0700 when it is ours;
// refused with "Failed to create lock file: {reason}" when it is a symbolic
// link, not a folder, or owned by another user.
core::Result<std::filesystem::path> private_folder_in(const std::filesystem::path& shared);

// Takes the slot of the lock file in `folder` and writes this process's id into
// the file; fails with "Another instance is already running" or "Failed to
// create lock file: {reason}" (the reason names a holder that is not Vestrel).
// A symbolic link at the lock path is refused, never followed.
core::Result<HeldLock> check_single_instance(const std::filesystem::path& folder);

// Keeps `lock` in LOCK_FILE_PATH until cleanup_lock_file.
void hold_lock_file(HeldLock lock);

// Removes the held lock file and releases the lock, at most once per process.
void cleanup_lock_file();

}  // namespace startup
