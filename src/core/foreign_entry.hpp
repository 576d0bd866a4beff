#pragma once
// What stands at a name and which account it belongs to, for a refusal that
// another account's entry causes: the user learns whom to ask (or that an
// administrator must) to remove it.
//
//   if (auto foreign = foreign_entry_at(AT_FDCWD, path.c_str()))
//       return fail(path.string() + ": " + *foreign);
//   // -> "/tmp/vestrel-1000: a FIFO of another account (user nobody, uid 65534) stands there"

#include <sys/stat.h>

#include <optional>
#include <string>

namespace core {

// "a folder of another account (user nobody, uid 65534) stands there";
// "(uid 4242)" for an id this machine gives no name.
std::string foreign_entry(const struct stat& entry);

// foreign_entry for `name` in the folder `folder` (AT_FDCWD: the working
// folder), not followed, when it belongs to another account than this
// process's; none when nothing stands there, it cannot be looked at, or it is
// ours.
std::optional<std::string> foreign_entry_at(int folder, const char* name);

}  // namespace core
