/*
 * Helpers shared by the decision prompts. They choose the elements view from the front
 * application's name, write the numbered element lines, and decide when the browser tip applies.
 */
#include "engine/automation_agent_engine/decision_prompt_parts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/utf8.hpp"
#include "engine/automation_agent_engine/element_list.hpp"

namespace engine::automation_agent_engine {

ElementsView elements_view(const std::optional<std::string>& app_name) {
    const std::string lower = core::utf8::to_lower(app_name.value_or(""));
    // Names are lower-cased and matched as substrings. The agent-window test runs first, so it
    // wins when both match. When no application is given, the name is empty and the List view is
    // chosen.
    if (lower.find("vestrel") != std::string::npos) return ElementsView::AgentWindow;
    if (lower.find("microsoft excel") != std::string::npos) return ElementsView::Spreadsheet;
    return ElementsView::List;
}

void append_spreadsheet_view(std::string& out, const std::optional<std::string>& summary) {
    if (summary) out += fmt::format("📊 {}\n", *summary);
    out += kSpreadsheetHint;
}

void append_numbered_lines(std::string& out, const std::vector<std::string>& lines, std::size_t limit,
                           const std::function<std::string(const std::string&)>& shown) {
    std::size_t number = 0;
    const std::size_t count = std::min(lines.size(), limit);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = lines[i];
        // Heading lines take no number but still count toward the limit: lines H, a, b give a
        // blank line, then H, then 1. a and 2. b.
        if (is_heading_line(line))
            out += fmt::format("\n{}\n", line);
        else
            out += fmt::format("{}. {}\n", ++number, shown(line));
    }
}

bool browser_tip_applies(const types::AppState& state) {
    if (state.action_history.empty() || !state.active_app) return false;
    static constexpr std::array<std::string_view, 5> kBrowsers{"Chrome", "Edge", "Firefox", "Safari",
                                                               "Opera"};
    const std::string& app = *state.active_app;
    // Browser names are matched case-sensitively against the application name as given, unlike the
    // action text below.
    if (std::none_of(kBrowsers.begin(), kBrowsers.end(),
                     [&](auto b) { return app.find(b) != std::string::npos; }))
        return false;
    // The newest action is the last entry. After lower-casing it must start with click and mention
    // back in its action or its result, so "Click Back button" qualifies.
    const auto& newest = state.action_history.back();
    const std::string label = core::utf8::to_lower(newest.action);
    if (!label.starts_with("click")) return false;
    return label.find("back") != std::string::npos ||
           core::utf8::to_lower(newest.result).find("back") != std::string::npos;
}

}  // namespace engine::automation_agent_engine
