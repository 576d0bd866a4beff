#include "core/home_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace core {

std::optional<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

}  // namespace core
