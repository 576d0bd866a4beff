/*
 * Picks the per-user folders that hold the lock and slot files. lock_folder takes the first
 * non-empty of XDG_RUNTIME_DIR and TMPDIR, or /tmp, and falls back to private_folder_in when
 * ExclusiveSlot::unfit_folder rejects it. private_folder_in makes or checks "vestrel-<uid>"
 * through a descriptor of the folder. run_slot_place lists a data folder's run slot files: first a
 * file in the private root, named by device and inode, when the folder is not this user's or is
 * open to others; then the file beside the store. Every error begins with kLockFailure.
 */
#include "startup/slot_places.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

#include "core/exclusive_slot.hpp"
#include "core/foreign_entry.hpp"
#include "core/unique_fd.hpp"

namespace startup {
namespace {

// For example, "/tmp/vestrel-1000" with "Permission denied" gives "Failed to create lock file:
// /tmp/vestrel-1000: Permission denied".
std::unexpected<std::string> folder_failure(const std::filesystem::path& folder, std::string_view reason) {
    return core::fail(fmt::format("{}{}: {}", kLockFailure, folder.string(), reason));
}

// Whether the user may make the slot's file beside the store, or something
// already stands at its name.
bool takes_file_beside(const std::filesystem::path& data_folder, const std::filesystem::path& file) {
    struct stat entry {};
    // AT_EACCESS checks with the effective IDs, and write plus search rights are what creating an
    // entry needs. lstat counts anything at the name, including a link, without following it.
    return ::faccessat(AT_FDCWD, data_folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ||
           ::lstat(file.c_str(), &entry) == 0;
}

}  // namespace

core::Result<std::filesystem::path> lock_folder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        // An unset or empty variable is skipped; only the first set one is judged, so an unfit
        // XDG_RUNTIME_DIR leads to a private folder inside it, not to TMPDIR.
        if (!value || !*value) continue;
        const std::filesystem::path folder(value);
        return core::ExclusiveSlot::unfit_folder(folder) ? private_folder_in(folder) : folder;
    }
    return private_folder_in("/tmp");
}

core::Result<std::filesystem::path> private_folder_in(const std::filesystem::path& shared) {
    const uid_t user = ::getuid();
    // The folder is named after the real uid: uid 1000 gives "<shared>/vestrel-1000".
    const auto folder = shared / fmt::format("vestrel-{}", user);
    // EEXIST is accepted here because whatever already stands at the name is checked next.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder_failure(folder, std::strerror(errno));
    // Judged through a descriptor of the folder itself, never through a link.
    const core::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // errno is saved before foreign_entry_at can change it; a link, refused by O_NOFOLLOW, or
        // another account's entry is then named in place of the error text.
        const int error = errno;
        return folder_failure(
            folder, core::foreign_entry_at(AT_FDCWD, folder.c_str()).value_or(std::strerror(error)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return folder_failure(folder, std::strerror(errno));
    if (info.st_uid != user) return folder_failure(folder, core::foreign_entry(info));
    // Only a mode with group or other bits is changed: 0755 & 0077 = 0055, so the mode becomes
    // 0700, while 0700 stays as it is.
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return folder_failure(folder, std::strerror(errno));
    return folder;
}

core::Result<engine::automation_agent_engine::RunSlotFiles> run_slot_place(
    const std::filesystem::path& data_folder, const std::filesystem::path& root) {
    using engine::automation_agent_engine::kRunSlotFileName;
    struct stat folder {};
    // stat follows links, so a linked data folder is judged by the folder it points to.
    if (::stat(data_folder.c_str(), &folder) != 0) return folder_failure(data_folder, std::strerror(errno));
    if (!S_ISDIR(folder.st_mode)) return folder_failure(data_folder, "it is not a folder");
    const bool ours = folder.st_uid == ::geteuid();
    engine::automation_agent_engine::RunSlotFiles files;
    // With a mode of 0775, 0775 & 0077 = 0075 is non-zero, so the private file is listed first.
    if (!ours || (folder.st_mode & 0077) != 0) {
        const auto stem = std::filesystem::path(kRunSlotFileName).stem().string();
        // For example, st_dev 0x803 and st_ino 0x1a2b give "<stem>-803-1a2b.hold" inside this
        // user's folder of root.
        files.push_back(TRY(private_folder_in(root)) /
                        fmt::format("{}-{:x}-{:x}.hold", stem, folder.st_dev, folder.st_ino));
    }
    const auto beside = data_folder / kRunSlotFileName;
    // A folder of this user's always gets the file beside the store; any other folder gets it only
    // when takes_file_beside allows it.
    if (ours || takes_file_beside(data_folder, beside)) files.push_back(beside);
    return files;
}

}  // namespace startup
