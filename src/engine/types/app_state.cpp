/*
 * Keeps AppState's action history bounded. When an addition pushes the history past kMaxHistory,
 * the oldest entries are moved out and counted by type. The counts are appended to the running
 * history_summary, and the summary is clipped to a byte budget with "..." added.
 */
#include "engine/types/app_state.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "core/text_cut.hpp"

namespace engine::types {
namespace {

// "Earlier: ClickElement x30, TypeText x21", types in the order they first appear,
// so that the prompt text is the same on every run.
std::string describe_folded(const std::vector<EnhancedAction>& folded) {
    // A vector with a linear search, rather than a map, keeps the types in the order they first
    // appear.
    std::vector<std::pair<std::string, std::size_t>> counts;
    for (const auto& entry : folded) {
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == entry.action_type; });
        if (it == counts.end()) counts.emplace_back(entry.action_type, 1);
        else ++it->second;
    }
    std::string parts;
    for (const auto& [type, count] : counts) {
        if (!parts.empty()) parts += ", ";
        parts += fmt::format("{} x{}", type, count);
    }
    return fmt::format("Earlier: {}", parts);
}

}  // namespace

void AppState::add_action(EnhancedAction entry) {
    action_history.push_back(std::move(entry));
    // Nothing happens at 100 entries or fewer, so the first fold happens on the 101st entry.
    if (action_history.size() <= kMaxHistory) return;

    // With 101 entries, drop = 101 - 50 = 51, which leaves the newest 50.
    const auto drop = static_cast<std::ptrdiff_t>(action_history.size() - kHistoryAfterFold);
    std::vector<EnhancedAction> folded(std::make_move_iterator(action_history.begin()),
                                       std::make_move_iterator(action_history.begin() + drop));
    action_history.erase(action_history.begin(), action_history.begin() + drop);

    std::string fold = describe_folded(folded);
    // An empty earlier summary is treated as absent, which avoids a leading " | ".
    std::string summary = (history_summary && !history_summary->empty())
                              ? fmt::format("{} | {}", *history_summary, fold)
                              : std::move(fold);
    // The cut keeps the first kMaxSummaryBytes bytes before "..." is appended, so the stored text
    // can run three bytes over the budget. The next fold appends after it.
    if (summary.size() > kMaxSummaryBytes)
        summary = fmt::format("{}...", core::text_cut::head_bytes(summary, kMaxSummaryBytes));
    history_summary = std::move(summary);
}

}  // namespace engine::types
