/*
 * Reads the policy file and records the first reason, if any, not to believe it. read_policy_file
 * checks the path with lstat, opens it, and checks the open file's status. It then checks the
 * folders on the path with core::changeable_by_others_at, and finally resolves a symbolic link.
 * link_into_workspace checks a resolved link target against a workspace folder.
 */
#include "engine/terminal/permissions/policy_trust.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/path_trust.hpp"
#include "core/unique_fd.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_all(int fd) {
    std::string text;
    char buf[8192];
    // Reads until end of file, retrying a read interrupted by a signal. Any other error gives no
    // text at all rather than a partial one.
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        text.append(buf, static_cast<std::size_t>(got));
    }
    return text;
}

// What the open file's own status says against it.
std::optional<std::string> status_distrust(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_uid != ::geteuid()) return "it belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "others can write it";
    if (st.st_nlink > 1) return fmt::format("it has {} names", st.st_nlink);
    return std::nullopt;
}

}  // namespace

PolicyFileReading read_policy_file(const fs::path& path) {
    PolicyFileReading read;
    struct stat link {};
    // lstat, unlike open, shows whether the path itself is a symbolic link.
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // A missing file has no text and no identity; whether it is distrusted depends only on
            // the folders above it.
            read.distrust = core::changeable_by_others_at(path);
            return read;
        }
        read.distrust = fmt::format("it cannot be inspected ({})", std::strerror(errno));
        return read;
    }
    // O_NONBLOCK keeps opening a FIFO from hanging, and O_CLOEXEC keeps the descriptor out of
    // commands started later.
    const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        read.distrust = fmt::format("it cannot be opened ({})", std::strerror(errno));
        read.identity = core::identity_at(path);
        return read;
    }
    read.identity = core::identity_of(st);
    read.distrust = status_distrust(st);
    if (!read.distrust) read.distrust = core::changeable_by_others_at(path);
    if (!read.distrust && S_ISLNK(link.st_mode)) {
        std::error_code error;
        read.link_target = fs::canonical(path, error);
        if (error) read.distrust = fmt::format("its link cannot be followed ({})", error.message());
    }
    // Text is read even from a distrusted file, but only from a regular one.
    if (S_ISREG(st.st_mode)) read.text = read_all(fd.get());
    return read;
}

std::optional<std::string> link_into_workspace(const fs::path& target, const fs::path& workspace) {
    std::error_code error;
    auto place = fs::weakly_canonical(workspace, error);
    if (error) place = workspace.lexically_normal();
    // Paths are compared by component, not by character. With place /home/u/proj, the target
    // /home/u/proj/cfg matches and is refused, while /home/u/project differs at its last component
    // and passes.
    if (std::ranges::mismatch(place, target).in1 != place.end()) return std::nullopt;
    return fmt::format("it is a link into the workspace folder {}", place.string());
}

}  // namespace engine::terminal::permissions
