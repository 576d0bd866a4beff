#pragma once
// Whether the policy file may be believed. It is not when it exists but cannot
// be opened, is no regular file, belongs to another user, can be written by
// its group or by everyone, has more than one name (a hard link another
// program may write through), or is a symbolic link whose target others can
// change or that lies in the workspace, where a command may write it. A link
// into a folder only the user can change (a dotfiles layout) is believed.
//
//   auto read = read_policy_file(path);
//   if (read.distrust) ...  // fails closed

#include <filesystem>
#include <optional>
#include <string>

namespace engine::terminal::permissions {

struct PolicyFileReading {
    bool exists = false;
    std::optional<std::string> text;      // what it holds, where it could be read
    std::optional<std::string> distrust;  // why it is not believed; none when it is
    // The file a symbolic link at the path leads to, for the workspace check.
    std::optional<std::filesystem::path> link_target;
};

PolicyFileReading read_policy_file(const std::filesystem::path& path);

// Why a policy kept as a link into `workspace` (spelled) is not believed.
std::optional<std::string> link_into_workspace(const std::filesystem::path& target,
                                               const std::filesystem::path& workspace);

}  // namespace engine::terminal::permissions
