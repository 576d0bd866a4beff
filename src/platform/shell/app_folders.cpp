/*
 * Derives the data folder from an absolute XDG_DATA_HOME, else from the home folder, and puts the
 * logs inside it; e.g. XDG_DATA_HOME=/x and identifier "app" give /x/app and /x/app/logs.
 */
#include "platform/shell/app_folders.hpp"

#include <cstdlib>

#include "core/home_folder.hpp"

namespace platform::shell {
namespace {

// Relative values are ignored, as the XDG base directory rules ask.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An unset value or one such as "rel/dir" yields nothing, so the caller falls back to the home
    // folder.
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

core::Result<AppFolders> resolve_app_folders(std::string_view identifier) {
    std::filesystem::path base;
    if (auto xdg = absolute_env("XDG_DATA_HOME"))
        base = *xdg;
    else if (auto home = core::home_folder())
        base = *home / ".local" / "share";
    else
        return core::fail("The application data folder is unknown: neither XDG_DATA_HOME nor HOME is set");
    auto data = base / std::string(identifier);
    return AppFolders{.data = data, .log = data / "logs"};
}

}  // namespace platform::shell
