#include "engine/terminal/executor/boundary_limits.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> others_can_change(const fs::path& path, bool folder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fmt::format("{} cannot be inspected ({})", path.string(), std::strerror(errno));
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return fmt::format("{} belongs to another user", path.string());
    const bool shared = st.st_mode & (S_IWGRP | S_IWOTH);
    if (shared && !(folder && (st.st_mode & S_ISVTX)))
        return fmt::format("others can change {}", path.string());
    return std::nullopt;
}

}  // namespace

fs::path physical_path(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

bool folder_holds(const fs::path& outer, const fs::path& inner) {
    auto [outer_end, inner_end] = std::ranges::mismatch(outer, inner);
    // "a/b/" (an empty last part) holds "a/b/c" too.
    return outer_end == outer.end() || (std::next(outer_end) == outer.end() && outer_end->empty());
}

std::optional<std::string> changeable_by_others(const fs::path& helper) {
    std::error_code error;
    const auto file = fs::canonical(helper, error);
    if (error) return fmt::format("the helper {} cannot be found ({})", helper.string(), error.message());
    if (auto why = others_can_change(file, false)) return "the helper is not safe: " + *why;
    for (auto folder = file.parent_path();; folder = folder.parent_path()) {
        if (auto why = others_can_change(folder, true)) return "the helper is not safe: " + *why;
        if (folder == folder.root_path()) break;
    }
    return std::nullopt;
}

std::optional<std::string> workspace_holds_own_files(const fs::path& workspace, const OwnFolders& own) {
    const auto place = physical_path(workspace);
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
    for (const auto& [path, what] : kept)
        if (const auto physical = physical_path(path); folder_holds(place, physical))
            return fmt::format("the workspace folder {} holds {} {}", place.string(), what, physical.string());
    return std::nullopt;
}

}  // namespace engine::terminal::executor
