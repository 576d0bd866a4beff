#pragma once
// The kernel holds commands that run without a question to the workspace: such
// a command starts through the helper program beside ours (vestrel-confine),
// which sets up the boundary before it executes the shell: where the kernel
// lets it make a user namespace, a view in which every folder but the workspace
// and the temporary folder is read-only (so no mode, owner, time or attribute
// outside changes either) and the program's own folders and locks are hidden
// (startup/confine_view.hpp); Landlock
// (core/landlock.hpp) lets the command and everything it starts write only
// beneath the workspace folder, a private temporary folder given to it as TMPDIR
// (removed when the command ends) and the devices a shell needs; a seccomp
// filter refuses it UNIX-domain sockets; the helper stays with it and ends
// whatever it left running; only the standard streams pass into it. The helper
// runs from the file that was checked, opened once (and again when its file
// changes), and fits when it answers the protocol this program was built with
// (core/confine_protocol.hpp). Without Landlock, without a fitting helper that
// only the user can change, in a workspace that holds or lies in the
// program's or the user's own files, with an own file that has a second name
// (boundary_limits.hpp, checked before every command), or with the switch
// VESTREL_LANDLOCK=off, commands run unconfined; without the read-only view
// they are held by Landlock alone, which keeps content but not modes, owners,
// times, attributes, ACLs or flags outside, nor keeps the program's own files
// unread: either is logged when it starts or changes. Where
// nothing confines, the gate alone decides, failing closed: what it does not
// read as its program does asks (command_judge.hpp).
//
//   auto start = TRY(confined_start(argv));
//   env.push_back("TMPDIR=" + start.temp->path().string());
//   spawn(start.argv, {.report_pipe = true, .executable_fd = start.helper_file->get()});
//   // keep `start.temp` until the command ended

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_identity.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "engine/terminal/executor/private_temp_folder.hpp"

namespace engine::terminal::executor {

struct KernelConfinement {
    int abi = 0;  // the Landlock ABI in use
    std::filesystem::path helper;
    std::shared_ptr<const core::UniqueFd> helper_file;  // opened when checked; what runs
    std::optional<core::FileIdentity> identity;         // of the file under the name then
    std::optional<std::string> missing;                 // why commands run unconfined
    // Why the read-only view is not made, so that Landlock alone holds them.
    std::optional<std::string> view_missing;

    bool available() const { return !missing; }
    // Whether modes, owners, times and attributes outside the workspace are held too.
    bool holds_metadata() const { return available() && !view_missing; }
};

// The kernel and the helper are probed at first use, the helper again when its
// file changed; the helper's modes and the workspace are checked at every call.
// Logged when the answer changes.
KernelConfinement kernel_confinement();
// The data folders the program knows (the window's, and one given on the
// command line), which no workspace may hold or lie in, and the lock files
// outside them (set at start). The read-only view hides them all.
void set_own_places(std::vector<std::filesystem::path> data_folders,
                    std::vector<std::filesystem::path> locks);
// For tests: probe again (and log again) at the next use; a helper of their own.
void reset_kernel_confinement();
void use_helper_for_tests(std::optional<std::filesystem::path> helper);

struct ConfinedStart {
    std::vector<std::string> argv;  // the helper, its folders, then the command's own vector
    std::shared_ptr<const core::UniqueFd> helper_file;  // to execute in place of argv[0]
    std::shared_ptr<PrivateTempFolder> temp;
    std::vector<std::string> writable;  // what the command may change, physically
    std::vector<std::string> hidden;    // the program's own places hidden from it, physically
};

// What starts `argv` (the shell running a command) confined to the workspace
// folder as it was resolved when the policy was loaded or changed.
core::Result<ConfinedStart> confined_start(const std::vector<std::string>& argv);

}  // namespace engine::terminal::executor
