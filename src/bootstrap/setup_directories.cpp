#include "bootstrap/setup_directories.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/log.hpp"

namespace bootstrap::setup_directories {

core::Result<void> create_private_folder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return {};
    if (folder.has_parent_path() && folder.parent_path() != folder)
        TRY_VOID(create_private_folder(folder.parent_path()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return core::fail(fmt::format("{}: {}", folder.string(), std::strerror(errno)));
    return {};
}

std::filesystem::path resource_folder(const std::filesystem::path& app_data) {
    return app_data.string() + "/task-mining-resources";
}

std::filesystem::path screenshot_folder(const std::filesystem::path& app_data) {
    return resource_folder(app_data) / "screenshots";
}

core::Result<void> setup_dirs(const std::string& app_data) {
    static auto log = core::logger_for("Vestrel::bootstrap::setup_directories");
    log->info("app_data: {}", app_data);
    TRY_VOID(create_private_folder(resource_folder(app_data)));
    TRY_VOID(create_private_folder(screenshot_folder(app_data)));
    log->info("Directories created successfully.");
    return {};
}

}  // namespace bootstrap::setup_directories
