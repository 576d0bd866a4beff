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
#include <utility>
#include <vector>

#include "core/unique_fd.hpp"
#include "engine/terminal/executor/module_log.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

std::string failure(std::string_view where) { return fmt::format("{}: {}", where, std::strerror(errno)); }

// A folder on the way down: its name in the folder above, what it is (so that
// the way back up is checked), and the folders in it still to be removed.
struct Level {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> folders;
};

// Opens the folder `name` in `parent` without following a link, gives it u+rwx
// back, removes every entry in it that is no folder and lists the folders.
// None when `name` is no folder (then it is removed as a file) or it fails.
std::optional<std::pair<core::UniqueFd, Level>> enter(int parent, const std::string& name,
                                                      std::optional<std::string>& failed) {
    const core::UniqueFd place(::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!place) {
        if ((errno == ENOTDIR || errno == ELOOP) &&
            (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT))
            return std::nullopt;
        if (!failed) failed = failure(name);
        return std::nullopt;
    }
    struct stat st {};
    Level level{.name = name};
    // The folder itself through its descriptor's name, which leads nowhere else.
    if (::fstat(place.get(), &st) != 0 ||
        ((st.st_mode & S_IRWXU) != S_IRWXU && ::chmod(fmt::format("/proc/self/fd/{}", place.get()).c_str(),
                                                      (st.st_mode | S_IRWXU) & 07777) != 0)) {
        if (!failed) failed = failure(name);
        return std::nullopt;
    }
    level.device = st.st_dev;
    level.inode = st.st_ino;
    core::UniqueFd folder(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = folder ? ::fdopendir(::dup(folder.get())) : nullptr;
    if (!entries) {
        if (!failed) failed = failure(name);
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view inner = entry->d_name;
        if (inner == "." || inner == "..") continue;
        if (entry->d_type != DT_DIR && (::unlinkat(folder.get(), entry->d_name, 0) == 0 || errno == ENOENT))
            continue;
        if (entry->d_type == DT_DIR || errno == EISDIR)
            level.folders.emplace_back(inner);
        else if (!failed)
            failed = failure(inner);
    }
    ::closedir(entries);
    return std::pair{std::move(folder), std::move(level)};
}

// Removes the folder `name` in `parent` with everything in it, after giving
// each folder u+rwx back; links are removed, never followed. One folder is open
// at a time whatever the depth: each is left for the next one down, and found
// again through ".." (checked to be the folder it came from) on the way up.
// The first failure, or none.
std::optional<std::string> remove_tree(int parent, const std::string& name) {
    std::optional<std::string> failed;
    auto top = enter(parent, name, failed);
    if (!top) return failed;
    core::UniqueFd folder = std::move(top->first);
    std::vector<Level> way{std::move(top->second)};
    while (!way.empty()) {
        if (!way.back().folders.empty()) {
            const std::string inner = std::move(way.back().folders.back());
            way.back().folders.pop_back();
            if (auto deeper = enter(folder.get(), inner, failed)) {
                folder = std::move(deeper->first);
                way.push_back(std::move(deeper->second));
            }
            continue;
        }
        const std::string done = std::move(way.back().name);
        way.pop_back();
        if (way.empty()) {
            folder.reset();
            if (::unlinkat(parent, done.c_str(), AT_REMOVEDIR) != 0 && !failed) failed = failure(done);
            break;
        }
        core::UniqueFd above(::openat(folder.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!above || ::fstat(above.get(), &st) != 0 || st.st_dev != way.back().device ||
            st.st_ino != way.back().inode)
            return failed.value_or(fmt::format("{}: moved while it was removed", done));
        folder = std::move(above);
        if (::unlinkat(folder.get(), done.c_str(), AT_REMOVEDIR) != 0 && !failed) failed = failure(done);
    }
    return failed;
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
    const auto failed = base ? remove_tree(base.get(), path_.filename().string())
                             : std::optional(failure(path_.parent_path().string()));
    if (failed)
        logger()->warn("Failed to remove the command's temporary folder {}: {}", path_.string(), *failed);
}

}  // namespace engine::terminal::executor
