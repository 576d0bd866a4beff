/*
 * Lists this process's descriptors from /proc/self/fd and flags the ones missing from an earlier
 * snapshot close-on-exec. The snapshot must come from open_descriptors, so it is sorted for
 * binary_search.
 */
#include "core/close_on_exec.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdlib>

namespace core {

std::vector<int> open_descriptors() {
    std::vector<int> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return found;
    // The directory stream's own descriptor is left out, since closedir closes it.
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        // Skips "." and "..".
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own) found.push_back(fd);
    }
    ::closedir(folder);
    std::ranges::sort(found);
    return found;
}

void mark_new_descriptors_close_on_exec(const std::vector<int>& before) {
    for (int fd : open_descriptors()) {
        if (std::ranges::binary_search(before, fd)) continue;
        const int flags = ::fcntl(fd, F_GETFD);
        // flags below zero means the descriptor was closed meanwhile, so it is skipped.
        if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace core
