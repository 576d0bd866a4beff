/*
 * Builds a FileIdentity from one stat result, folding each timestamp into a single nanosecond
 * count, so identities compare equal only when nothing they record has moved.
 */
#include "core/file_identity.hpp"

namespace core {

FileIdentity identity_of(const struct stat& st) {
    // Seconds times a billion plus nanoseconds: 2 s and 5 ns give 2000000005.
    return FileIdentity{.device = st.st_dev,
                        .inode = st.st_ino,
                        .size = st.st_size,
                        .modified = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                        .changed = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

std::optional<FileIdentity> identity_at(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
}

}  // namespace core
