#pragma once
// The user's home folder: $HOME when it is an absolute path, else the account's
// entry; none when neither is known.

#include <filesystem>
#include <optional>

namespace core {

std::optional<std::filesystem::path> home_folder();

}  // namespace core
