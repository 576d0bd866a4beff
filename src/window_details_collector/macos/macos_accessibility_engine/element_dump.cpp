#include "window_details_collector/macos/macos_accessibility_engine/element_dump.hpp"

#include <array>

#include "window_details_collector/macos/macos_accessibility_engine/action_info.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/module_log.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"
#include "window_details_collector/macos/pid_text.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {
namespace {

namespace pd = platform::desktop;

bool has_part(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool is_skipped(const std::string& role, const std::string& subrole) {
    if (role.empty()) return true;
    for (std::string_view skipped : {"Unknown", "AXLayoutArea", "AXHelpTag", "AXSecureTextField"})
        if (has_part(role, skipped)) return true;
    return has_part(subrole, "AXSecureTextField");
}

bool is_skipped(pd::Desktop& desktop, const pd::Element& element) {
    return is_skipped(quoted_form(desktop.attribute(element, "AXRole")),
                      quoted_form(desktop.attribute(element, "AXSubrole")));
}

// The text an element contributes; empty for none.
std::string value_text(pd::Desktop& desktop, const pd::Element& element) {
    if (is_skipped(desktop, element)) return {};
    const auto value = desktop.attribute(element, "AXValue");
    const auto* text = pd::as_text(value);
    if (!text) return {};
    if (has_part(*text, "Private") || has_part(*text, "Incognito")) return "Private Browsing";
    return *text;
}

}  // namespace

std::string walk_elements(pd::Desktop& desktop, const pd::Element& root) {
    static const std::array<std::string, 3> kAttributes{"AXRole", "AXSubrole", "AXValue"};
    const auto snapshot = desktop.snapshot(root, kAttributes, 1);
    const pd::Element window = snapshot ? *snapshot : root;
    std::string dump;
    const auto append = [&](const pd::Element& element) {
        if (auto text = value_text(desktop, element); !text.empty()) dump += text + " ";
    };
    // A skipped window is not entered either.
    if (is_skipped(desktop, window)) return dump;
    append(window);
    const auto children = desktop.attribute(window, "AXChildren");
    if (const auto* list = pd::as_elements(children))
        for (const auto& child : *list) append(child);
    return dump;
}

std::string scan_windows(pd::Desktop& desktop, const pd::Element& application) {
    std::string dump;
    const auto windows = desktop.attribute(application, "AXWindows");
    if (const auto* list = pd::as_elements(windows))
        for (const auto& window : *list) dump += walk_elements(desktop, window);
    return dump;
}

ElementDump get_element_tree_by_pid(std::string_view pid_text) {
    ElementDump dump;
    if (const auto pid = parse_pid(pid_text)) {
        auto& desktop = pd::current();
        const auto application = desktop.application(*pid);
        const auto focused = desktop.attribute(application, "AXFocusedWindow");
        if (!focused) {
            logger()->info("⚠️ Could not get focused window, falling back to all windows");
            dump.values = scan_windows(desktop, application);
        } else if (const auto* window = pd::as_element(focused)) {
            logger()->info("🔍 Scanning focused window only");
            dump.values = walk_elements(desktop, *window);
        } else {
            logger()->info(
                "⚠️ Could not cast focused window to AXUIElement, falling back to all windows");
            dump.values = scan_windows(desktop, application);
        }
    } else {
        logger()->info("❌ Failed to parse PID: {} - Error: {}", pid_text, pid.error());
    }
    dump.detected_actions = take_detected_actions();
    return dump;
}

}  // namespace window_details_collector::macos::macos_accessibility_engine
