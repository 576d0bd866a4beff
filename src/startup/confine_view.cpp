#include "startup/confine_view.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/mount.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/unique_fd.hpp"

namespace confine {
namespace {

core::Result<void> failure(const std::string& what, int error) {
    return core::fail(what + ": " + std::strerror(error));
}

core::Result<void> write_proc(const char* file, const std::string& text) {
    const core::UniqueFd fd(::open(file, O_WRONLY | O_CLOEXEC));
    if (!fd || ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return failure(std::string("cannot write ") + file, errno);
    return {};
}

// One id mapped to itself.
std::string same_id(unsigned id) { return std::to_string(id) + ' ' + std::to_string(id) + " 1\n"; }

// Covers a folder with an empty file system that nobody may enter, a file with
// the null device; both read-only.
core::Result<void> hide(const std::string& place) {
    struct stat st {};
    if (::stat(place.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return failure("cannot find " + place, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mount("vestrel-hidden", place.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "mode=000,size=4k") != 0)
            return failure("cannot hide " + place, errno);
        return {};
    }
    // Sealed by attributes alone: a remount would have to repeat the flags the bind inherited.
    mount_attr sealed{
        .attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC,
        .attr_clr = 0,
        .propagation = 0,
        .userns_fd = 0};
    if (::mount("/dev/null", place.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::syscall(SYS_mount_setattr, AT_FDCWD, place.c_str(), 0, &sealed, sizeof sealed) != 0)
        return failure("cannot hide " + place, errno);
    return {};
}

}  // namespace

core::Result<void> enter_read_only_view(const std::vector<std::string>& writable,
                                        const std::vector<std::string>& hidden) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    char start_folder[PATH_MAX];
    const bool knows_start = ::getcwd(start_folder, sizeof start_folder) != nullptr;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failure("the kernel refuses a user namespace", errno);
    TRY_VOID(write_proc("/proc/self/setgroups", "deny"));
    TRY_VOID(write_proc("/proc/self/uid_map", same_id(uid)));
    TRY_VOID(write_proc("/proc/self/gid_map", same_id(gid)));

    // Copies of the writable folders (with what is mounted beneath them), taken
    // while they are still writable, go back in place once all else is read-only.
    std::vector<std::pair<core::UniqueFd, const std::string*>> copies;
    for (const auto& folder : writable) {
        core::UniqueFd copy(static_cast<int>(::syscall(SYS_open_tree, AT_FDCWD, folder.c_str(),
                                                       OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE)));
        if (!copy) {
            if (errno == ENOENT) continue;
            return failure("cannot copy the mount of " + folder, errno);
        }
        copies.emplace_back(std::move(copy), &folder);
    }
    // Private, so that nothing mounted here reaches the user's own namespace.
    mount_attr read_only{.attr_set = MOUNT_ATTR_RDONLY, .attr_clr = 0, .propagation = MS_PRIVATE, .userns_fd = 0};
    if (::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &read_only, sizeof read_only) != 0)
        return failure("cannot make the mounts read-only", errno);
    for (const auto& [copy, folder] : copies)
        if (::syscall(SYS_move_mount, copy.get(), "", AT_FDCWD, folder->c_str(), MOVE_MOUNT_F_EMPTY_PATH) != 0)
            return failure("cannot keep " + *folder + " writable", errno);
    for (const auto& place : hidden) TRY_VOID(hide(place));
    // The start folder is looked up again, so that it lies in the writable copy where it lies in one.
    if (knows_start && ::chdir(start_folder) != 0) return failure("cannot enter the start folder again", errno);
    return {};
}

}  // namespace confine
