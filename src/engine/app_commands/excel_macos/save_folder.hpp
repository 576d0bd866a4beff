#pragma once
// Where spreadsheet saves go: the folder "Vestrel" in the user's home folder,
// never a folder the model names.

#include <filesystem>

#include "core/result.hpp"

namespace engine::app_commands::excel_macos {

// Home + "Vestrel"; "~/Vestrel" when no home folder is known.
std::filesystem::path save_folder();

// Creates the save folder (0700) when it is missing. Error: "Cannot create the
// save folder {folder}: {reason}".
core::Result<void> ensure_save_folder();

// The save path for a save-as: the last path component of `name`, with
// ".xlsx" appended unless it already ends so in any letter case, in the save
// folder ("/tmp/q3/Report" → "<save folder>/Report.xlsx").
std::string save_as_path(std::string_view name);

}  // namespace engine::app_commands::excel_macos
