#pragma once
// Whether what a path names can be changed by others than the user: the file
// itself, or a folder on the way to it (writable by its group or by everyone,
// a folder with the sticky bit excepted, which keeps the user's own names),
// or anything on the way owned by another user than the user or root. The way
// is walked as the kernel walks it: every folder a name is looked up in, those
// its links lead through too, and every link. A path that does not exist yet
// is judged as far as it goes: whoever may change the folder where it ends
// could put something there. The answer is the reason, or none when only the
// user (and root) can change it.
//
//   if (auto why = core::changeable_by_others_at(home / ".vestrel" / "terminal-permissions.json")) ...

#include <filesystem>
#include <optional>
#include <string>

namespace core {

std::optional<std::string> changeable_by_others_at(const std::filesystem::path& path);

}  // namespace core
