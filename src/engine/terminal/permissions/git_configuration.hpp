#pragma once
// git runs programs its configuration names: hooks, the fsmonitor, pagers,
// editors, external diff and filter drivers, "!" aliases, credential helpers,
// ssh commands, upload and receive packs. A repository's own configuration may
// have been written by anything that could write into the workspace, so every
// terminal child runs git with the doors that need no name switched off (as
// command-line settings in the environment, which beat the repository's), and
// the gate asks before git runs in a repository whose configuration sets any of
// the others, or moves the work tree elsewhere. Both lists are data here.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::terminal::permissions {

struct GitSetting {
    std::string_view key;
    std::string_view value;
};

// Forced on every git a terminal child runs.
std::span<const GitSetting> git_settings_switched_off();

// The environment that does it: GIT_CONFIG_NOSYSTEM, GIT_PAGER, GIT_OPTIONAL_LOCKS and the settings
// above appended to any GIT_CONFIG_COUNT list already in `environment`.
std::map<std::string, std::string> git_environment(const std::map<std::string, std::string>& environment);

// Keys of a repository's configuration that make the gate ask ("alias.*",
// "filter.*.clean"; "*" is any subsection), in git's lower-case spelling: every
// key that names a program or a command line, moves where git reads or writes,
// or pulls in configuration the gate cannot see when it judges.
std::span<const std::string_view> repository_keys_that_ask();
bool key_asks(std::string_view key);

// What git would see of the repository: read from its configuration (its own
// file, its worktree file and what they include) and its work tree.
struct RepositoryView {
    // The first key of the repository's own configuration that asks, if any,
    // or of any scope that makes it a partial clone (whose lazy fetches write
    // into its git folder and start the transport's programs).
    std::optional<std::string> key_that_asks;
    // The folders holding the repository's own configuration files, and the
    // folder git keeps this work tree's index and locks in: its git folders.
    std::vector<std::filesystem::path> git_folders;
    // The files its own configuration includes (include.path).
    std::vector<std::filesystem::path> included_files;
    // Each remote's push URLs (pushurl, else url), from every scope.
    std::map<std::string, std::vector<std::string>> push_urls;
    // The top of the work tree, when there is one.
    std::optional<std::filesystem::path> work_tree_top;
};

// The longest a read of a repository waits for git. A busy machine starts each
// of the dozen processes a repository with submodules takes in tens of
// milliseconds; the limit leaves room for that and still ends a git that hangs.
inline constexpr std::chrono::milliseconds kMaxGitReadTime{2000};

// What one read may take: a deadline for all of it, shared by every git it
// starts, and the run's stop, which ends it at once.
struct GitReadLimits {
    std::chrono::steady_clock::time_point deadline;
    std::stop_token stop;
};

// Reads the view `git <repository_options> ...` started in `folder` would have,
// with the program at `git` and the child's environment, each file where git
// reads it (git names them from where it works once it has found the
// repository: the top of the work tree it started in, else where -C led it);
// the reason it could not be read otherwise: a configuration file the gate can
// name that is not a regular file (git is not started then; see
// git_configuration_files.hpp), git running past the time limit, the stop, or
// git failing.
core::Result<RepositoryView> read_repository_view(const std::string& git, const std::filesystem::path& folder,
                                                  const std::vector<std::string>& repository_options,
                                                  const std::vector<std::string>& environment,
                                                  const GitReadLimits& limits);

// The same view with the submodules checked out in its work tree (and theirs)
// read as well, since git enters them: their own configuration counts as the
// repository's, and their git folders and included files are its own. One
// deadline covers the repository and all its submodules. A
// submodule whose configuration cannot be read, or more than the gate reads,
// is the reason it could not be read.
core::Result<RepositoryView> read_repository_and_submodules(const std::string& git,
                                                            const std::filesystem::path& folder,
                                                            const std::vector<std::string>& repository_options,
                                                            const std::vector<std::string>& environment,
                                                            const GitReadLimits& limits);

}  // namespace engine::terminal::permissions
