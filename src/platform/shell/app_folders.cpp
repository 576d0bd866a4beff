#include "platform/shell/app_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::shell {
namespace {

// Relative values are ignored, as the XDG base directory rules ask.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_env("HOME")) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

}  // namespace

core::Result<AppFolders> resolve_app_folders(std::string_view identifier) {
    std::filesystem::path base;
    if (auto xdg = absolute_env("XDG_DATA_HOME"))
        base = *xdg;
    else if (auto home = home_folder())
        base = *home / ".local" / "share";
    else
        return core::fail("The application data folder is unknown: neither XDG_DATA_HOME nor HOME is set");
    auto data = base / std::string(identifier);
    return AppFolders{.data = data, .log = data / "logs"};
}

}  // namespace platform::shell
