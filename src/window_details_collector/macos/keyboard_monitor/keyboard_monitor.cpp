#include "window_details_collector/macos/keyboard_monitor/keyboard_monitor.hpp"

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/utf8.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/keyboard_monitor/shortcut_names.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/activity_rows.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/front_window.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace window_details_collector::macos::keyboard_monitor {
namespace {

namespace ax = macos_accessibility_engine;

constexpr auto kWindowInfoLimit = std::chrono::milliseconds(100);

constexpr ax::RowLogTexts kKeyboardRowTexts{
    "❌ Cannot save keyboard action - app handle not set",
    "✅ Saved keyboard action to database for {}{}",
    "❌ Failed to save keyboard action to database: {}",
};

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::window_details_collector::macos::keyboard_monitor");
    return log;
}

struct WindowInfo {
    std::string title = "Unknown";
    std::string app_name = "Unknown";
};

WindowInfo read_front_window() {
    const auto front = ax::safe_get_active_window(platform::desktop::current());
    if (!front) return {};
    const bool blank = core::utf8::trim(front->title).empty();
    return {blank ? front->app_name : front->title, front->app_name};
}

// The front window, read on the runtime; a read that takes longer than the
// limit gives "Unknown" and its late answer is dropped.
WindowInfo current_window_info() {
    auto answer = std::make_shared<std::promise<WindowInfo>>();
    auto future = answer->get_future();
    core::runtime().spawn([answer] { answer->set_value(read_front_window()); });
    if (future.wait_for(kWindowInfoLimit) != std::future_status::ready) {
        logger()->warn("Timeout or error getting window info");
        return {};
    }
    return future.get();
}

std::string local_time_with_millis(core::time::Instant now) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return core::time::format_local(now, "%Y-%m-%d %H:%M:%S") + fmt::format(".{:03}", millis);
}

}  // namespace

core::Guarded<bool>& KEYBOARD_MONITORING_ENABLED() {
    static core::Guarded<bool> value;
    return value;
}

core::Guarded<std::set<std::uint16_t>>& PRESSED_MODIFIERS() {
    static core::Guarded<std::set<std::uint16_t>> value;
    return value;
}

core::Guarded<std::set<std::uint16_t>>& HELD_KEYS() {
    static core::Guarded<std::set<std::uint16_t>> value;
    return value;
}

core::Result<void> start_keyboard_monitoring() {
    auto& enabled = KEYBOARD_MONITORING_ENABLED();
    std::lock_guard lock(enabled.mutex);
    if (enabled.value) return {};
    enabled.value = true;
    // The desktop delivers key events on a thread of its own: no thread here.
    if (auto hook = platform::desktop::current().add_key_hook(keyboard_event_callback); !hook)
        logger()->error("❌ Error in keyboard monitoring: {}", hook.error());
    return {};
}

bool is_keyboard_monitoring_enabled() {
    auto& enabled = KEYBOARD_MONITORING_ENABLED();
    std::lock_guard lock(enabled.mutex);
    return enabled.value;
}

void keyboard_event_callback(const platform::desktop::KeyHookEvent& event) {
    if (!is_keyboard_monitoring_enabled()) return;
    if (is_modifier_key(event.key_code)) {
        auto& pressed = PRESSED_MODIFIERS();
        std::lock_guard lock(pressed.mutex);
        if (event.press) pressed.value.insert(event.key_code);
        else pressed.value.erase(event.key_code);
        return;
    }
    {
        auto& held = HELD_KEYS();
        std::lock_guard lock(held.mutex);
        if (!event.press) {
            held.value.erase(event.key_code);
            return;
        }
        if (!held.value.insert(event.key_code).second) return;  // the key repeats
    }
    if (auto name = detect_keyboard_shortcut(event.key_code)) record_keyboard_action(*name);
}

std::optional<std::string> detect_keyboard_shortcut(std::uint16_t key_code) {
    std::set<std::uint16_t> held;
    {
        auto& pressed = PRESSED_MODIFIERS();
        std::lock_guard lock(pressed.mutex);
        held = pressed.value;
    }
    return shortcut_name(key_code, held);
}

void record_keyboard_action(const std::string& shortcut) {
    const auto at = core::time::now();
    const WindowInfo window = current_window_info();
    const std::string text =
        fmt::format("⌨️ Keyboard Shortcut: {} (Window: {}, App: {})", shortcut, window.title, window.app_name);
    ax::append_detected_action(text + "\n");
    logger()->info("👤 User action: [{}] {}", local_time_with_millis(at), core::utf8::trim(text));
    if (!ax::is_recording_enabled()) return;
    ax::store_activity_row(
        {.detected_actions = text, .window_title = window.title, .app_name = window.app_name, .at = at,
         .element_tree_dump = "Same"},
        kKeyboardRowTexts);
}

}  // namespace window_details_collector::macos::keyboard_monitor
