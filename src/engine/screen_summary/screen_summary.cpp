/*
 * Turns an accessibility element list into short text hints about the current screen.
 * extract_key_elements describes the actionable roles among the first ten elements. The
 * content-indicator and navigation-option extractors each return at most three distinct items of
 * at most 60 bytes, matched against fixed English phrases. summarize_current_screen makes one line
 * from the app name, the element count and the latest screen state's stored lists, capped at 200
 * bytes.
 */
#include "engine/screen_summary/screen_summary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::screen_summary {
namespace {

// Only the first ten elements are examined for key elements.
constexpr std::size_t kKeyElementWindow = 10;
constexpr std::size_t kMostItems = 3;
constexpr std::size_t kItemBytes = 60;
constexpr std::size_t kLongestLine = 200;
// A cut line is 199 bytes plus the three-byte UTF-8 ellipsis, so it can reach 202 bytes.
constexpr std::size_t kCutLine = 199;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool is_one_of(std::string_view role, std::initializer_list<std::string_view> roles) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

void add_once(std::vector<std::string>& items, std::string item) {
    if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
}

bool is_content_indicator(std::string_view probe) {
    // Matching is case-sensitive. For example, "Page 2 of 5" and "Showing 1 - 20" both match.
    if (contains(probe, "Page ") && contains(probe, " of ")) return true;
    if (contains(probe, "Showing ") && (contains(probe, " of ") || contains(probe, " - "))) return true;
    // Each word needs its leading space, so "20 results" matches but "results" alone does not.
    return contains(probe, " results") || contains(probe, " items") || contains(probe, " contacts");
}

bool is_navigation_probe(std::string_view probe) {
    static constexpr std::array<std::string_view, 10> kWords{
        "next", "previous", "load more", "show more", "view more", "see more", "older", "newer", ">>", "<<"};
    // Callers pass a lower-cased probe. Any substring counts, so a longer word that contains one
    // of these words also matches.
    return std::any_of(kWords.begin(), kWords.end(), [&](auto word) { return contains(probe, word); });
}

std::string joined(const std::vector<std::string>& items) {
    return fmt::format("{}", fmt::join(items, ", "));
}

}  // namespace

std::vector<std::string> extract_key_elements(const std::vector<ActionableElement>& elements) {
    std::vector<std::string> keys;
    // std::min keeps the end iterator inside the vector when there are fewer than ten elements.
    const auto end =
        elements.begin() + static_cast<std::ptrdiff_t>(std::min(elements.size(), kKeyElementWindow));
    for (auto it = elements.begin(); it != end; ++it) {
        if (!is_one_of(it->role, {"AXButton", "AXLink", "AXMenuItem", "AXTextField"})) continue;
        // The title is preferred, then the description, then the bare role.
        if (!it->title.empty())
            keys.push_back(it->role + ": " + it->title);
        else if (!it->description.empty())
            keys.push_back(it->role + ": " + it->description);
        else
            keys.push_back(it->role);
    }
    return keys;
}

std::vector<std::string> extract_content_indicators(const std::vector<ActionableElement>& elements) {
    std::vector<std::string> indicators;
    for (const auto& element : elements) {
        // Checked before each element, so the list stops growing at three items.
        if (indicators.size() >= kMostItems) break;
        // Input fields are skipped so that text typed into them is not taken as an indicator.
        if (is_one_of(element.role, {"AXTextField", "AXSearchField", "AXComboBox"})) continue;
        // Empty fields leave extra blanks in the probe, which are trimmed before the item is
        // stored.
        const std::string probe = element.title + " " + element.value + " " + element.description;
        if (!is_content_indicator(probe)) continue;
        // Duplicates are checked after trimming and cutting, so two texts that share their first
        // 60 bytes count once.
        add_once(indicators, core::text_cut::head_bytes(core::utf8::trim(probe), kItemBytes));
    }
    return indicators;
}

std::vector<std::string> extract_navigation_options(const std::vector<ActionableElement>& elements) {
    std::vector<std::string> options;
    for (const auto& element : elements) {
        // Once three options are found, the scroll note is not added.
        if (options.size() >= kMostItems) return options;
        if (!is_one_of(element.role, {"AXLink", "AXButton"})) continue;
        // Only the matching uses lower case; the stored item keeps the original title.
        if (!is_navigation_probe(core::utf8::to_lower(element.title + " " + element.description))) continue;
        add_once(options, core::text_cut::head_bytes(element.role + ": " + element.title, kItemBytes));
    }
    const bool scrollable =
        std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e.role == "AXScrollBar"; });
    // The scroll note is added only when there is room, so the list never exceeds three items.
    if (options.size() < kMostItems && scrollable) options.push_back("Scrollable content detected");
    return options;
}

std::string summarize_current_screen(const types::AppState& state) {
    // For example, with no active app and 12 elements the line starts "Unknown - 12 elements".
    const std::string name = state.active_app.value_or("Unknown");
    std::string line = fmt::format("{} - {} elements", name, state.elements.size());
    // Only the newest screen state's navigation options and indicators are used.
    if (!state.screen_states.empty()) {
        const auto& latest = state.screen_states.back();
        const std::string nav = joined(latest.navigation_options);
        const std::string indicators = joined(latest.content_indicators);
        if (!nav.empty()) line += ", nav: " + core::debug_text::quoted(nav);
        if (!indicators.empty()) line += ", indicators: " + core::debug_text::quoted(indicators);
    }
    // The limit is measured in bytes, not characters.
    if (line.size() <= kLongestLine) return line;
    return core::text_cut::head_bytes(line, kCutLine) + "\u2026";
}

}  // namespace engine::screen_summary
