#include "engine/terminal/executor/private_temp_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"
#include "engine/terminal/executor/module_log.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

// Removes `name` in the folder `parent`; a folder with everything in it, after
// giving it u+rwx back. Links are removed, never followed. The first failure, or none.
std::optional<std::string> remove_in(int parent, const char* name) {
    const core::UniqueFd place(::openat(parent, name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!place) {
        if (errno != ENOTDIR && errno != ELOOP) return fmt::format("{}: {}", name, std::strerror(errno));
        if (::unlinkat(parent, name, 0) != 0 && errno != ENOENT)
            return fmt::format("{}: {}", name, std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(place.get(), &st) != 0) return fmt::format("{}: {}", name, std::strerror(errno));
    // The folder itself through its descriptor's name, which leads nowhere else.
    if ((st.st_mode & S_IRWXU) != S_IRWXU &&
        ::chmod(fmt::format("/proc/self/fd/{}", place.get()).c_str(), (st.st_mode | S_IRWXU) & 07777) != 0)
        return fmt::format("{}: {}", name, std::strerror(errno));
    const int listed = ::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0) ::close(listed);
        return fmt::format("{}: {}", name, std::strerror(errno));
    }
    std::optional<std::string> failed;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view inner = entry->d_name;
        if (inner == "." || inner == "..") continue;
        if (auto why = remove_in(::dirfd(entries), entry->d_name); why && !failed)
            failed = fmt::format("{}/{}", name, *why);
    }
    ::closedir(entries);
    if (failed) return failed;
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return fmt::format("{}: {}", name, std::strerror(errno));
    return std::nullopt;
}

}  // namespace

core::Result<std::shared_ptr<PrivateTempFolder>> PrivateTempFolder::make() {
    std::error_code error;
    const auto base = fs::temp_directory_path(error);
    if (error) return core::fail("No temporary folder: " + error.message());
    std::string pattern = (base / "vestrel-command-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return core::fail(
            fmt::format("Cannot make a temporary folder in {}: {}", base.string(), std::strerror(errno)));
    return std::shared_ptr<PrivateTempFolder>(new PrivateTempFolder(pattern));
}

PrivateTempFolder::~PrivateTempFolder() {
    const core::UniqueFd base(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto failed =
        base ? remove_in(base.get(), path_.filename().c_str())
             : std::optional(fmt::format("{}: {}", path_.parent_path().string(), std::strerror(errno)));
    if (failed)
        logger()->warn("Failed to remove the command's temporary folder {}: {}", path_.string(), *failed);
}

}  // namespace engine::terminal::executor
