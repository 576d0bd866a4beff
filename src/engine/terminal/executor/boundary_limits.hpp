#pragma once
// Where the kernel's boundary cannot hold. A helper that others than the user
// can change is no helper: the file, or a folder on its path, writable by its
// group or by everyone (a folder with the sticky bit excepted), or owned by
// another user than the user or root. A workspace that is the home folder or
// `/`, or that holds the program's own folder, any of its data folders, the
// policy's folder or the policy file, or the runtime folder of the locks, each
// where its links lead, is no boundary: a command allowed to write there could
// change the program, the policy, the locks or the user's own files; so is one
// inside such a folder. An own file
// with a second name (a hard link) is no boundary either: a command could change
// or lock it under that name. Each answer is the reason, or none when the
// boundary holds.
//
//   if (auto why = workspace_holds_own_files(workspace, {.home = home, .program = dir}))
//       ...  // commands ask

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::terminal::executor {

// The path with its links resolved as far as it exists.
std::filesystem::path physical_path(const std::filesystem::path& path);
// Whether `inner` is `outer` or lies beneath it (both physical).
bool folder_holds(const std::filesystem::path& outer, const std::filesystem::path& inner);

std::optional<std::string> changeable_by_others(const std::filesystem::path& helper);

// What a workspace must not hold; an unknown one is skipped.
struct OwnFolders {
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> program;
    std::vector<std::filesystem::path> data;
    std::optional<std::filesystem::path> policy;  // the file; its folder too
    // The lock its saves hold, beside the file where it lies (a workspace that
    // held it would hold the file too).
    std::optional<std::filesystem::path> policy_lock;
    std::vector<std::filesystem::path> locks;  // own files outside those folders; their folders too
};

std::optional<std::string> workspace_holds_own_files(const std::filesystem::path& workspace,
                                                     const OwnFolders& own);
// The files in the data folders and the policy's folder (not beneath), and the locks.
std::optional<std::string> own_file_with_other_names(const OwnFolders& own);

}  // namespace engine::terminal::executor
