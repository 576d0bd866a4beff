/*
 * Decides where spreadsheet saves land: a fixed subfolder of the user's home folder, or an
 * unexpanded home-relative path when the home folder is unknown. ensure_save_folder creates that
 * folder only when the path is absolute. save_as_path reduces any requested path to its last
 * component inside it.
 */
#include "engine/app_commands/excel_macos/save_folder.hpp"

#include <fmt/format.h>

#include "bootstrap/setup_directories.hpp"
#include "core/home_folder.hpp"
#include "core/utf8.hpp"

namespace engine::app_commands::excel_macos {

std::filesystem::path save_folder() {
    const auto home = core::home_folder();
    if (!home) return "~/Vestrel";
    return core::utf8::decode_lossy(home->string()) + "/Vestrel";
}

core::Result<void> ensure_save_folder() {
    const auto folder = save_folder();
    // "~/Vestrel" is for the application to expand; it is no folder of ours.
    if (!folder.is_absolute()) return {};
    if (auto created = bootstrap::setup_directories::create_private_folder(folder); !created)
        return core::fail(fmt::format("Cannot create the save folder {}", created.error()));
    return {};
}

std::string save_as_path(std::string_view name) {
    // Only the part after the last "/" is kept; "notes/Q.XLSX" becomes "Q.XLSX", with no extension
    // added because the check ignores letter case.
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const bool has_extension = core::utf8::to_lower(name).ends_with(".xlsx");
    return fmt::format("{}/{}{}", save_folder().string(), name, has_extension ? "" : ".xlsx");
}

}  // namespace engine::app_commands::excel_macos
