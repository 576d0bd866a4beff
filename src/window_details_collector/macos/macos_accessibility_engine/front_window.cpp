#include "window_details_collector/macos/macos_accessibility_engine/front_window.hpp"

#include "core/condition_onset.hpp"
#include "core/utf8.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/action_info.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/module_log.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {

namespace pd = platform::desktop;

std::optional<pd::FrontWindow> safe_get_active_window(pd::Desktop& desktop) {
    // The monitors look twice a second: an empty desktop is logged once, when it begins.
    static core::ConditionOnset nothing_in_front;
    const bool none = !desktop.front_application();
    if (nothing_in_front.begins(none))
        logger()->info("⚠️ safe_get_active_window: frontmostApplication is nil, skipping");
    if (none) return std::nullopt;
    auto window = desktop.front_window();
    if (!window) return std::nullopt;
    return *window;
}

AppInfo get_app_info_from_element(pd::Desktop& desktop, const pd::Element& element) {
    AppInfo info;
    if (auto front = safe_get_active_window(desktop)) {
        info.app_name = front->app_name;
        info.pid = static_cast<std::int32_t>(front->process_id);
    }
    const std::string role = quoted_form(desktop.attribute(element, "AXRole"));
    const auto title = desktop.attribute(element, "AXTitle");
    if (role.find("Window") != std::string::npos && pd::as_text(title)) {
        info.window_title = extract_text_content(quoted_form(title));
    } else if (auto front = safe_get_active_window(desktop)) {
        info.window_title = core::utf8::trim(front->title).empty() ? front->app_name : front->title;
    }
    return info;
}

}  // namespace window_details_collector::macos::macos_accessibility_engine
