#include "startup/slot_places.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/exclusive_slot.hpp"
#include "core/foreign_entry.hpp"
#include "core/unique_fd.hpp"

namespace startup {
namespace {

core::Result<std::filesystem::path> folder_failure(const std::filesystem::path& folder,
                                                   std::string_view reason) {
    return core::fail(fmt::format("{}{}: {}", kLockFailure, folder.string(), reason));
}

// Stable across builds and processes, unlike std::hash.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

}  // namespace

core::Result<std::filesystem::path> lock_folder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::filesystem::path folder(value);
        return core::ExclusiveSlot::unfit_folder(folder) ? private_folder_in(folder) : folder;
    }
    return private_folder_in("/tmp");
}

core::Result<std::filesystem::path> private_folder_in(const std::filesystem::path& shared) {
    const uid_t user = ::getuid();
    const auto folder = shared / fmt::format("vestrel-{}", user);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder_failure(folder, std::strerror(errno));
    // Judged through a descriptor of the folder itself, never through a link.
    const core::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        return folder_failure(
            folder, core::foreign_entry_at(AT_FDCWD, folder.c_str()).value_or(std::strerror(error)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return folder_failure(folder, std::strerror(errno));
    if (info.st_uid != user) return folder_failure(folder, core::foreign_entry(info));
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return folder_failure(folder, std::strerror(errno));
    return folder;
}

core::Result<engine::automation_agent_engine::RunSlotFiles> run_slot_place(
    const std::filesystem::path& data_folder, const std::filesystem::path& root) {
    using engine::automation_agent_engine::kRunSlotFileName;
    struct stat info {};
    const bool ours =
        ::stat(data_folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    engine::automation_agent_engine::RunSlotFiles files;
    if (!ours || (info.st_mode & 0077) != 0) {
        std::error_code error;
        auto physical = std::filesystem::canonical(data_folder, error);
        if (error) physical = std::filesystem::absolute(data_folder, error).lexically_normal();
        const auto stem = std::filesystem::path(kRunSlotFileName).stem().string();
        files.push_back(TRY(private_folder_in(root)) /
                        fmt::format("{}-{:016x}.hold", stem, fnv1a(physical.string())));
    }
    if (ours) files.push_back(data_folder / kRunSlotFileName);
    return files;
}

}  // namespace startup
