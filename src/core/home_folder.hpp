#pragma once
// The user's home folder: $HOME when it is an absolute path, else the account's
// home directory; none when neither is known. And the account's login name.

#include <filesystem>
#include <optional>
#include <string>

namespace core {

std::optional<std::filesystem::path> home_folder();

// The login name of the account the program runs as, else $USER, else "user".
std::string system_user_name();

}  // namespace core
