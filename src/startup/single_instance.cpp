#include "startup/single_instance.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "core/foreign_entry.hpp"
#include "core/unique_fd.hpp"
#include "startup/slot_places.hpp"

namespace startup {
namespace {

// Why the lock file at `path` cannot be written: another account's entry
// there, named with its owner, else `error`.
core::Result<HeldLock> lock_failure(const std::filesystem::path& path, int error) {
    if (auto foreign = core::foreign_entry_at(AT_FDCWD, path.c_str()))
        return core::fail(fmt::format("{}{}: {}", kLockFailure, path.string(), *foreign));
    return core::fail(std::string(kLockFailure) + std::strerror(error));
}

bool owned_by_us(const core::UniqueFd& fd) {
    struct stat info {};
    return ::fstat(fd.get(), &info) == 0 && info.st_uid == ::geteuid();
}

bool write_pid(int fd) {
    std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd, 0) != 0) return false;
    return ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

}  // namespace

core::Result<HeldLock> check_single_instance(const std::filesystem::path& folder,
                                             const core::ExclusiveSlot::Options& taking) {
    auto path = folder / kLockFileName;
    auto slot = core::ExclusiveSlot::try_take(folder / kInstanceSlotName, taking);
    if (!slot) return core::fail(std::string(kLockFailure) + slot.error());
    if (!*slot) return core::fail(kAlreadyRunning);
    const core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return lock_failure(path, errno);
    // As root another account's file opens: it is left as it is.
    if (!owned_by_us(fd)) return lock_failure(path, EPERM);
    if (!write_pid(fd.get())) return lock_failure(path, errno);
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
