#pragma once
// One Vestrel per user. The lock file "dorvan_notes.lock" in a per-user folder
// (lock_folder, slot_places.hpp) holds the running copy's process id, and the
// copy holds the slot "dorvan_notes.hold" beside it (core/exclusive_slot.hpp)
// for as long as it lives. The slot, not the file's content, decides: a file
// whose slot nobody holds is stale and is taken over, whatever it says; of two
// copies started at once one wins, and only the copy that holds the slot writes
// or removes the lock file.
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
inline constexpr const char* kInstanceSlotName = "dorvan_notes.hold";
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

// Takes the instance slot in `folder` and writes this process's id into the
// lock file there; fails with "Another instance is already running" or "Failed
// to create lock file: {reason}" (the reason names a holder that is not this
// user's Vestrel).
// A symbolic link at the lock path is refused, never followed.
core::Result<HeldLock> check_single_instance(const std::filesystem::path& folder,
                                             const core::ExclusiveSlot::Options& taking = {});

// Keeps `lock` in LOCK_FILE_PATH until cleanup_lock_file.
void hold_lock_file(HeldLock lock);

// Removes the held lock file and releases the lock, at most once per process.
void cleanup_lock_file();

}  // namespace startup
