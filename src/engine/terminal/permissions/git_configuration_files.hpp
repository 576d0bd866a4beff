#pragma once
// The configuration files git reads that can be named without starting git:
// the system's (unless GIT_CONFIG_NOSYSTEM says otherwise), the user's
// (GIT_CONFIG_GLOBAL, else ~/.gitconfig and the XDG one), the one GIT_CONFIG
// names, and the repository's own: the config of its common git folder and the
// work tree's config.worktree, the git folder found as git finds it from the
// folder it starts in (-C, --git-dir, --bare, GIT_DIR, else the nearest ".git"
// folder or "gitdir:" file, or bare repository, at or above it). git opens
// whatever stands there, and a FIFO holds it until something writes to it:
// such a file is taken as unreadable before git starts. Files that only git's
// own reading names (what an include names) are bounded by the read's time limit.
//
//   const auto place = repository_place("/ws/r", {}, environment);
//   unreadable_configuration("/ws/r", place, {"HOME=/home/me"})
//     // -> "/ws/r/.git/config is not a regular file" when it is a FIFO

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::terminal::permissions {

// Where git started in `folder` with `repository_options` (its own options
// before the subcommand) and the NAME=value `environment` looks for its
// repository: the folder its -C options lead to; the folder whose ".git" it
// finds there or above (the work tree it takes, unless the repository's
// configuration moves it), none when --git-dir, --bare or GIT_DIR name the git
// folder, or it finds a bare one or none; and the git folder it takes, named
// or found (none when it finds none).
struct RepositoryPlace {
    std::filesystem::path start;
    std::optional<std::filesystem::path> found_in;
    std::optional<std::filesystem::path> git_folder;
};
RepositoryPlace repository_place(const std::filesystem::path& folder,
                                 const std::vector<std::string>& repository_options,
                                 const std::vector<std::string>& environment);

// Why a configuration file git started in `folder` at `place` would read
// cannot be read as it stands (not a regular file, or not there to look at);
// none when every one that exists is a regular file.
std::optional<std::string> unreadable_configuration(const std::filesystem::path& folder,
                                                    const RepositoryPlace& place,
                                                    const std::vector<std::string>& environment);

// The value of NAME among NAME=value entries, none when it has none.
std::optional<std::string> environment_value(const std::vector<std::string>& environment,
                                             std::string_view name);

}  // namespace engine::terminal::permissions
