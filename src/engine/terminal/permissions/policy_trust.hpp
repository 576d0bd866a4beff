#pragma once
// Whether the policy file may be believed. It is not when others than the user
// (or root) could change it or put another in its place: when a folder on its
// way, or a link on the way, could be changed by others (core/path_trust.hpp;
// a missing file too, since others could make it or have moved it away), when
// it exists but cannot be opened, is no regular file, belongs to another user,
// can be written by its group or by everyone, or has more than one name (a
// hard link another program may write through); nor when it is a symbolic link
// into the workspace, where a command may write it. A link into a folder only
// the user can change (a dotfiles layout) is believed, and saving writes
// through it.
//
//   auto read = read_policy_file(path);
//   if (read.distrust) ...  // fails closed

#include <filesystem>
#include <optional>
#include <string>

#include "core/file_identity.hpp"

namespace engine::terminal::permissions {

struct PolicyFileReading {
    std::optional<std::string> text;      // what it holds, where it could be read
    std::optional<std::string> distrust;  // why it is not believed; none when it is
    // The file a symbolic link at the path leads to, for the workspace check.
    std::optional<std::filesystem::path> link_target;
    // Of the file read (taken before its text), or of what stands there; none when nothing does.
    std::optional<core::FileIdentity> identity;
};

PolicyFileReading read_policy_file(const std::filesystem::path& path);

// Why a policy kept as a link into `workspace` (spelled) is not believed.
std::optional<std::string> link_into_workspace(const std::filesystem::path& target,
                                               const std::filesystem::path& workspace);

}  // namespace engine::terminal::permissions
