#pragma once
// The working folders under the application data folder:
//   <app data>/task-mining-resources/screenshots
// created (with any missing parents) with mode 0700 at every start.

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace bootstrap::setup_directories {

std::filesystem::path resource_folder(const std::filesystem::path& app_data);
std::filesystem::path screenshot_folder(const std::filesystem::path& app_data);

// Creates `folder` and its missing parents, each with mode 0700; folders that
// exist are left as they are.
core::Result<void> create_private_folder(const std::filesystem::path& folder);

// Fails with the system error of the folder that could not be created.
core::Result<void> setup_dirs(const std::string& app_data);

}  // namespace bootstrap::setup_directories
