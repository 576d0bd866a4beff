/*
 * Opens a folder one component at a time with openat, so a link anywhere on the way is refused. It
 * then writes a file into that open folder under a temporary name and renames it into place. Every
 * step is relative to the folder descriptor, so swapping a path after it was opened cannot
 * redirect the write.
 */
#include "core/nofollow_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/uuid.hpp"

namespace core {

Result<UniqueFd> open_folder_beneath(const std::filesystem::path& base, const std::filesystem::path& relative,
                                     std::optional<mode_t> create_mode) {
    UniqueFd folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(std::strerror(errno));
    for (const auto& part : relative) {
        const std::string name = part.string();
        // Empty parts (a trailing slash) and "." are skipped, and ".." is refused with EACCES, so
        // the walk never climbs above base.
        if (name.empty() || name == ".") continue;
        if (name == "..") return fail(std::strerror(EACCES));
        if (create_mode && ::mkdirat(folder.get(), name.c_str(), *create_mode) != 0 && errno != EEXIST)
            return fail(std::strerror(errno));
        UniqueFd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // O_NOFOLLOW makes a link fail here. fstatat is asked afterwards only to tell a link apart
        // from other errors, and the open's own errno is kept for every other case.
        if (!next) {
            const std::string error = std::strerror(errno);
            struct stat st {};
            if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return fail(name + " is a symbolic link, which is not followed");
            return fail(error);
        }
        folder = std::move(next);
    }
    return folder;
}

Result<void> replace_file_in(const UniqueFd& folder, const std::string& name, std::string_view content,
                             std::optional<mode_t> fixed_mode) {
    std::optional<mode_t> mode = fixed_mode;
    struct stat existing {};
    // Only a regular file passes on its permission bits; a link or a folder at the name leaves the
    // new file at 0666 before the umask.
    if (!mode && ::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;

    const std::string temp = "." + name + "." + random_uuid().substr(0, 8) + ".tmp";
    UniqueFd file(::openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           mode.value_or(0666)));
    if (!file) return fail(std::strerror(errno));
    auto abandon = [&](std::string error) {
        ::unlinkat(folder.get(), temp.c_str(), 0);
        return fail(std::move(error));
    };
    // The umask narrowed the creation mode; a kept or fixed mode is set exactly.
    if (mode && ::fchmod(file.get(), *mode) != 0) return abandon(std::strerror(errno));
    for (std::string_view rest = content; !rest.empty();) {
        ssize_t written = ::write(file.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return abandon(std::strerror(errno));
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // fsync comes before the rename so the final name never points at content not yet on disk.
    if (::fsync(file.get()) != 0) return abandon(std::strerror(errno));
    file.reset();
    if (::renameat(folder.get(), temp.c_str(), folder.get(), name.c_str()) != 0)
        return abandon(std::strerror(errno));
    return {};
}

}  // namespace core
