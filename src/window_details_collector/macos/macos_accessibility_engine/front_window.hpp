#pragma once
// The front window read safely, and the window and application an observed
// element belongs to.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/desktop.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {

// None while nothing is in front (screen saver, login window) or the front
// window cannot be read.
std::optional<platform::desktop::FrontWindow> safe_get_active_window(platform::desktop::Desktop& desktop);

struct AppInfo {
    std::string window_title = "Unknown";
    std::string app_name = "Unknown";
    std::int32_t pid = 0;
};

// The front application's name and process id; the element's own title when it
// is a window, else the front window's title (its application's name when the
// title is blank).
AppInfo get_app_info_from_element(platform::desktop::Desktop& desktop,
                                  const platform::desktop::Element& element);

}  // namespace window_details_collector::macos::macos_accessibility_engine
