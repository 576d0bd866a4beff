#pragma once
// Whether a file can be changed by others than the user: the file, or a folder
// on its path, writable by its group or by everyone (a folder with the sticky
// bit excepted), or owned by another user than the user or root. The answer is
// the reason, or none when only the user (and root) can change it.
//
//   if (auto why = core::changeable_by_others_at(fs::canonical(file))) ...

#include <filesystem>
#include <optional>
#include <string>

namespace core {

// `file` with its links resolved.
std::optional<std::string> changeable_by_others_at(const std::filesystem::path& file);

}  // namespace core
