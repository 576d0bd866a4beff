#pragma once
// The confinement helper's read-only view. Landlock keeps a command from
// writing outside the workspace, but not from changing modes, owners, times or
// extended attributes there (a chmod through a link the line moved leads out).
// So the helper moves itself into a user namespace of its own, with the user's
// uid and gid mapped to themselves (never to root), and a private mount
// namespace in which every mount is read-only but the given folders, which stay
// as they were. No other namespace is made: the processes, the network and the
// real /proc, /dev and /sys stay as they are, and every path reads the same.
// Files of users not mapped (root's included) show as owned by nobody/nogroup.
// The program's own folders and files given as hidden are covered: a folder by
// an empty read-only file system nobody may enter, a file by the null device
// (read-only), so that no name of theirs reaches them inside.
//
// It must run while the helper is single-threaded and before any Landlock
// domain (a process confined by Landlock may not mount).
//
//   TRY_VOID(confine::enter_read_only_view({"/home/me/Vestrel", "/tmp/vestrel-command-x1"},
//                                           {"/home/me/.vestrel", "/run/user/1000/dorvan_notes.lock"}));

#include <string>
#include <vector>

#include "core/result.hpp"

namespace confine {

// A folder (or hidden file) that does not exist is left out, as Landlock leaves it out.
core::Result<void> enter_read_only_view(const std::vector<std::string>& writable,
                                        const std::vector<std::string>& hidden);

}  // namespace confine
