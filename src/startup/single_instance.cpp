#include "startup/single_instance.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace startup {
namespace {

constexpr std::string_view kLockFailure = "Failed to create lock file: ";

core::Result<HeldLock> lock_failure(int error) {
    return core::fail(std::string(kLockFailure) + std::strerror(error));
}

core::Result<std::filesystem::path> folder_failure(const std::filesystem::path& folder,
                                                   std::string_view reason) {
    return core::fail(fmt::format("{}{}: {}", kLockFailure, folder.string(), reason));
}

// A folder other users may write, sticky (as /tmp) or not: any of them may
// leave a file there, their own lock file included.
bool writable_by_others(const std::filesystem::path& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool write_pid(int fd) {
    std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd, 0) != 0) return false;
    return ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

}  // namespace

core::Result<std::filesystem::path> lock_folder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::filesystem::path folder(value);
        return writable_by_others(folder) ? private_folder_in(folder) : folder;
    }
    return private_folder_in("/tmp");
}

core::Result<std::filesystem::path> private_folder_in(const std::filesystem::path& shared) {
    const uid_t user = ::getuid();
    const auto folder = shared / fmt::format("vestrel-{}", user);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder_failure(folder, std::strerror(errno));
    // Judged through a descriptor of the folder itself, never through a link.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return folder_failure(folder, std::strerror(errno));
    struct stat info {};
    std::string refusal;
    if (::fstat(fd, &info) != 0)
        refusal = std::strerror(errno);
    else if (info.st_uid != user)
        refusal = "owned by another user";
    else if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0)
        refusal = std::strerror(errno);
    ::close(fd);
    if (!refusal.empty()) return folder_failure(folder, refusal);
    return folder;
}

core::Result<HeldLock> check_single_instance(const std::filesystem::path& folder) {
    auto path = folder / kLockFileName;
    auto slot = core::ExclusiveSlot::try_take(path);
    if (!slot) return core::fail(std::string(kLockFailure) + slot.error());
    if (!*slot) return core::fail(kAlreadyRunning);
    const core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !write_pid(fd.get())) return lock_failure(errno);
    return HeldLock{.path = std::move(path), .slot = std::move(**slot)};
}

void hold_lock_file(HeldLock lock) {
    std::lock_guard guard(LOCK_FILE_PATH.mutex);
    LOCK_FILE_PATH.held = std::move(lock);
}

void cleanup_lock_file() {
    std::optional<HeldLock> taken;
    {
        std::lock_guard guard(LOCK_FILE_PATH.mutex);
        taken.swap(LOCK_FILE_PATH.held);
    }
    if (!taken) return;
    // Unlinked while the slot is still held: a copy that takes it next finds no file of ours.
    ::unlink(taken->path.c_str());
}

}  // namespace startup
