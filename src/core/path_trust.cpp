#include "core/path_trust.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace core {
namespace {

std::optional<std::string> others_can_change(const std::filesystem::path& path, bool folder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return fmt::format("{} cannot be inspected ({})", path.string(), std::strerror(errno));
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return fmt::format("{} belongs to another user", path.string());
    const bool shared = st.st_mode & (S_IWGRP | S_IWOTH);
    if (shared && !(folder && (st.st_mode & S_ISVTX)))
        return fmt::format("others can change {}", path.string());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> changeable_by_others_at(const std::filesystem::path& file) {
    if (auto why = others_can_change(file, false)) return why;
    for (auto folder = file.parent_path();; folder = folder.parent_path()) {
        if (auto why = others_can_change(folder, true)) return why;
        if (folder == folder.root_path()) break;
    }
    return std::nullopt;
}

}  // namespace core
