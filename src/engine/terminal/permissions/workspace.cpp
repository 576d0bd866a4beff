#include "engine/terminal/permissions/workspace.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/home_folder.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"

namespace engine::terminal::permissions {

std::string expand_home(std::string_view path) {
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    auto home = core::home_folder();
    if (!home) return std::string(path);
    return path == "~" ? home->string() : (*home / path.substr(2)).string();
}

core::Result<std::filesystem::path> workspace_folder() {
    if (auto configured = get_permissions()->default_cwd)
        return std::filesystem::path(expand_home(*configured));
    auto home = core::home_folder();
    if (!home) return core::fail("The workspace folder is unknown: no home folder");
    auto folder = *home / "Vestrel";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return core::fail("Failed to create the workspace folder " + folder.string() + ": " +
                          std::strerror(errno));
    return folder;
}

}  // namespace engine::terminal::permissions
