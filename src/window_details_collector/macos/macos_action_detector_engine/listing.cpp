#include "window_details_collector/macos/macos_action_detector_engine/listing.hpp"

#include <optional>

#include <fmt/format.h>

namespace window_details_collector::macos::macos_action_detector_engine {

namespace {

std::string repeat(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

const std::string& first_non_empty(const std::string& a, const std::string& b, const std::string& c) {
    if (!a.empty()) return a;
    if (!b.empty()) return b;
    return c;
}

}  // namespace

std::string format_actionable_elements(const std::vector<ActionableElement>& elements) {
    if (elements.empty()) return "No actionable elements found.";
    std::string report;
    std::optional<std::string> window;
    std::string group;
    std::size_t number = 0;
    for (const auto& e : elements) {
        if (!window || *window != e.window_title) {
            if (!report.empty()) report += "\n";
            report += "══════ WINDOW: " + e.window_title + " ══════\n";
            window = e.window_title;
            group.clear();
        }
        if (!e.group_label.empty() && e.group_label != group) {
            report += "\n▶ GROUP: " + e.group_label + "\n" + repeat("-", 40) + "\n";
            group = e.group_label;
        }
        if (e.role == static_text_marker || e.role == heading_marker) {
            const std::string& text = first_non_empty(e.title, e.description, e.value);
            if (e.role == static_text_marker) {
                report += "    📝 " + text + "\n";
            } else {
                report += "\n━━━ HEADING: " + text + " ━━━\n";
            }
            continue;
        }
        ++number;
        static const std::string no_label = "[No Label]";
        report += fmt::format("{}. [{} {}] {}\n", number, e.role, e.enabled ? "✓" : "✗",
                              first_non_empty(e.title, e.description, no_label));
        if (!e.context_text.empty()) report += "   Context: " + e.context_text + "\n";
        if (!e.description.empty() && e.description != e.title) report += "   Description: " + e.description + "\n";
        if (!e.value.empty()) report += "   Current Value: " + e.value + "\n";
        report += "   [Path: " + e.path + "]\n\n";
    }
    report += repeat("─", 40) + "\n";
    report += fmt::format("Total actionable elements: {}\n", number);
    return report;
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
