#pragma once
// What tells that a file changed, without reading it: the device and inode of
// the file under its name (another file put in its place) and its size and
// modification and change times (the same file written to, or its modes,
// owner or names changed). One stat, so it can be asked before every use.
//
//   if (core::identity_at(path) != seen) ...  // read it again

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace core {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;  // nanoseconds
    long long changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& st);
// Of the file `path` names, its links followed; none when nothing is there (or
// it cannot be looked at).
std::optional<FileIdentity> identity_at(const std::filesystem::path& path);

}  // namespace core
