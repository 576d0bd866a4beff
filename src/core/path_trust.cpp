/*
 * Judges a path by walking it name by name from "/" or the current folder, with a stack of names
 * still to visit. Each link's target is pushed back onto the stack, so folders reached through
 * links are checked like any other. Before a name is looked up, its folder must pass
 * others_can_change, and each link must be owned by the user or root. The walk stops with a reason
 * at the first failure, or with none at a missing name; otherwise the place finally reached is
 * judged.
 */
#include "core/path_trust.hpp"

#include <fmt/format.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace core {
namespace {

namespace fs = std::filesystem;

// The kernel's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;

bool owned_by_user_or_root(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

std::optional<std::string> others_can_change(const fs::path& path, const struct stat& st) {
    if (!owned_by_user_or_root(st)) return fmt::format("{} belongs to another user", path.string());
    // A folder with the sticky bit and group or world write, such as mode 1777, passes; 0775 on a
    // folder or 0666 on a file fails.
    const bool shared = st.st_mode & (S_IWGRP | S_IWOTH);
    if (shared && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        return fmt::format("others can change {}", path.string());
    return std::nullopt;
}

std::string cannot_inspect(const fs::path& path) {
    return fmt::format("{} cannot be inspected ({})", path.string(), std::strerror(errno));
}

// The parts of `path` onto the walk's stack, the first one on top.
void push_parts(std::vector<std::string>& stack, const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path.relative_path()) parts.push_back(part.string());
    // Reversed so the first name is at the back, where the walk pops: "/a/b" pushes "b" then "a".
    stack.insert(stack.end(), parts.rbegin(), parts.rend());
}

}  // namespace

std::optional<std::string> changeable_by_others_at(const fs::path& path) {
    std::error_code error;
    fs::path reached = path.is_absolute() ? fs::path("/") : fs::current_path(error);
    if (error) return fmt::format("{} cannot be inspected ({})", path.string(), error.message());
    std::vector<std::string> rest;
    push_parts(rest, path);
    int links = 0;
    struct stat st {};
    // From here on `st` describes `reached`, and each check below relies on that.
    if (::lstat(reached.c_str(), &st) != 0) return cannot_inspect(reached);
    while (!rest.empty()) {
        const std::string part = std::move(rest.back());
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            reached = reached.parent_path();
            if (::lstat(reached.c_str(), &st) != 0) return cannot_inspect(reached);
            continue;
        }
        // Whoever may change the folder may put anything at the name.
        if (auto why = others_can_change(reached, st)) return why;
        const auto next = reached / part;
        if (::lstat(next.c_str(), &st) != 0) {
            // The folder that would hold the missing name was already judged above.
            if (errno == ENOENT) return std::nullopt;
            return cannot_inspect(next);
        }
        if (!S_ISLNK(st.st_mode)) {
            reached = next;
            continue;
        }
        if (!owned_by_user_or_root(st)) return fmt::format("{} belongs to another user", next.string());
        if (++links > kMaxLinks) return fmt::format("{} leads through too many links", path.string());
        char target[PATH_MAX];
        const auto length = ::readlink(next.c_str(), target, sizeof target);
        // readlink adds no terminator, and a result that fills the buffer may be cut short, so it
        // is refused.
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return cannot_inspect(next);
        const fs::path leads(std::string(target, static_cast<std::size_t>(length)));
        // A relative target is looked up from the link's own folder, which `reached` still is;
        // `st` is re-read because it now holds the link.
        if (leads.is_absolute()) reached = "/";
        if (::lstat(reached.c_str(), &st) != 0) return cannot_inspect(reached);
        push_parts(rest, leads);
    }
    return others_can_change(reached, st);
}

}  // namespace core
