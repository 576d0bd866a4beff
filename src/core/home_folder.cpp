/*
 * Finds the home folder and the login name, each from the environment or the real uid's password
 * entry, tried in opposite orders.
 */
#include "core/home_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace core {

std::optional<std::filesystem::path> home_folder() {
    // A relative or empty $HOME is passed over.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::string system_user_name() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name) return entry->pw_name;
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return "user";
}

}  // namespace core
