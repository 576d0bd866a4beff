/*
 * Runs the startup checks that keep a terminal workspace apart from the program's own files. These
 * checks cover folders that overlap in either direction, a helper that others can change, and own
 * files that have extra hard links. Each check returns the first reason it finds as text, or none.
 * Paths are compared after physical_path resolves symlinks where it can.
 */
#include "engine/terminal/executor/boundary_limits.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/path_trust.hpp"

namespace engine::terminal::executor {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> other_names(const fs::path& file) {
    struct stat st {};
    // lstat does not follow a symlink, so only a regular file with more than one hard link is
    // reported. A missing file produces none.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1) return std::nullopt;
    return fmt::format("the program's own file {} has {} names", file.string(), st.st_nlink);
}

}  // namespace

fs::path physical_path(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    // weakly_canonical resolves what exists of the path. If it fails, the purely lexical form is
    // used.
    return error ? path.lexically_normal() : resolved;
}

bool folder_holds(const fs::path& outer, const fs::path& inner) {
    // Paths are compared part by part, so "/a/b" holds "/a/b/c" but not "/a/bc", and equal paths
    // hold each other.
    auto [outer_end, inner_end] = std::ranges::mismatch(outer, inner);
    // "a/b/" (an empty last part) holds "a/b/c" too.
    return outer_end == outer.end() || (std::next(outer_end) == outer.end() && outer_end->empty());
}

std::optional<std::string> changeable_by_others(const fs::path& helper) {
    std::error_code error;
    // canonical needs the helper to exist, so a missing helper is reported with the system's
    // message.
    const auto file = fs::canonical(helper, error);
    if (error) return fmt::format("the helper {} cannot be found ({})", helper.string(), error.message());
    if (auto why = core::changeable_by_others_at(file)) return "the helper is not safe: " + *why;
    return std::nullopt;
}

std::optional<std::string> workspace_holds_own_files(const fs::path& workspace, const OwnFolders& own) {
    const auto place = physical_path(workspace);
    // The root and the home folder are refused outright, before any other comparison.
    if (place == place.root_path()) return "the workspace folder is the root folder /";
    if (own.home && place == physical_path(*own.home))
        return fmt::format("the workspace folder {} is the home folder", place.string());
    std::vector<std::pair<fs::path, std::string_view>> kept;
    if (own.program) kept.emplace_back(*own.program, "the program's own folder");
    for (const auto& data : own.data) kept.emplace_back(data, "the program's data folder");
    if (own.policy) {
        kept.emplace_back(own.policy->parent_path(), "the terminal policy's folder");
        kept.emplace_back(*own.policy, "the terminal policy");
    }
    for (const auto& lock : own.locks) kept.emplace_back(lock.parent_path(), "the runtime folder");
    for (const auto& [path, what] : kept) {
        const auto physical = physical_path(path);
        // Both directions are checked for each own path. The first overlap found is the reason
        // returned.
        if (folder_holds(place, physical))
            return fmt::format("the workspace folder {} holds {} {}", place.string(), what,
                               physical.string());
        // Where a command may write inside an own folder, it may change what lies beside.
        if (folder_holds(physical, place))
            return fmt::format("the workspace folder {} lies inside {} {}", place.string(), what,
                               physical.string());
    }
    return std::nullopt;
}

std::optional<std::string> own_file_with_other_names(const OwnFolders& own) {
    std::vector<fs::path> folders = own.data;
    if (own.policy) folders.push_back(own.policy->parent_path());
    for (const auto& folder : folders) {
        std::error_code error;
        // Only the direct entries of each folder are scanned. An error ends that folder's scan
        // without a reason.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (auto why = other_names(it->path())) return why;
    }
    std::vector<fs::path> locks = own.locks;
    if (own.policy_lock) locks.push_back(*own.policy_lock);
    // Lock files, including the policy lock, are checked by name, whether or not their folders
    // were scanned above.
    for (const auto& lock : locks)
        if (auto why = other_names(lock)) return why;
    return std::nullopt;
}

}  // namespace engine::terminal::executor
