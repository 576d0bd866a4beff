#pragma once
// Where the slots (core/exclusive_slot.hpp) and the instance lock file live: in
// folders that belong to the user, each the same for every process that uses
// it whatever its environment or the moment it looked, so that two processes
// on one data folder always ask the kernel about a common file.
//
//   auto folder = TRY(lock_folder());                  // the runtime folder, or the user's own one
//   share_run_slot_across_processes([data_folder] { return run_slot_place(data_folder); });

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "engine/automation_agent_engine/run_slot_sharing.hpp"

namespace startup {

// The start of every refusal to make a lock file or its folder.
inline constexpr std::string_view kLockFailure = "Failed to create lock file: ";

// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, when it belongs to the user and
// is closed to everyone else (0700); otherwise this user's own folder in it
// (private_folder_in): never a folder others may enter, where a file another
// user left could refuse the start.
core::Result<std::filesystem::path> lock_folder();

// The folder "vestrel-<uid>" inside `shared` (a folder other users may enter):
// created with mode 0700 when missing, tightened to 0700 when it is ours;
// refused with "Failed to create lock file: {reason}" when it is a symbolic
// link, not a folder, or another account's (the reason names what stands
// there and whose it is).
core::Result<std::filesystem::path> private_folder_in(const std::filesystem::path& shared);

// Where the run slots of data folders others may enter also live: this user's
// own folder in it (private_folder_in), never one the environment chooses.
inline constexpr std::string_view kSharedRunSlotRoot = "/tmp";

// The files of a data folder's run slot, in the order a run takes them. The
// file beside its store is one of them wherever the user may make it there or
// something already stands at its name (the user's own file, or another
// account's entry, which refuses the start): every process that can run on the
// store meets there, whatever its owner or mode and whichever path (a link, a
// bind mount, another mount namespace) reached it. Where others may enter the
// folder or it is another account's, a file in this user's own folder of
// `root`, named after the folder's device and inode, comes first: there no
// other account can remove it from under its holder. Folders are left as they
// are. An error saying why when the data folder cannot be looked at, or this
// user's folder of `root` cannot be used where it is needed.
core::Result<engine::automation_agent_engine::RunSlotFiles> run_slot_place(
    const std::filesystem::path& data_folder, const std::filesystem::path& root = kSharedRunSlotRoot);

}  // namespace startup
