/*
 * Words a refusal about an entry another account owns. The entry's kind comes from its mode bits
 * and its owner is a login name with uid, or the uid alone.
 */
#include "core/foreign_entry.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

namespace core {
namespace {

std::string_view kind_of(mode_t mode) {
    constexpr std::pair<mode_t, std::string_view> kKinds[] = {
        {S_IFDIR, "a folder"},      {S_IFLNK, "a symbolic link"}, {S_IFREG, "a file"},
        {S_IFIFO, "a FIFO"},        {S_IFSOCK, "a socket"},       {S_IFCHR, "a character device"},
        {S_IFBLK, "a block device"}};
    // Only the type bits are compared, so permissions never change the kind; an unlisted type
    // gives "an entry".
    for (const auto& [type, kind] : kKinds)
        if ((mode & S_IFMT) == type) return kind;
    return "an entry";
}

std::string account_of(uid_t owner) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A failed lookup, no match or an empty name leaves just the uid.
    if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found && *found->pw_name)
        return fmt::format("user {}, uid {}", found->pw_name, owner);
    return fmt::format("uid {}", owner);
}

}  // namespace

std::string foreign_entry(const struct stat& entry) {
    return fmt::format("{} of another account ({}) stands there", kind_of(entry.st_mode),
                       account_of(entry.st_uid));
}

std::optional<std::string> foreign_entry_at(int folder, const char* name) {
    struct stat entry {};
    // A link itself is looked at, not its target; a stat failure or our own effective uid gives
    // none.
    if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || entry.st_uid == ::geteuid())
        return std::nullopt;
    return foreign_entry(entry);
}

}  // namespace core
