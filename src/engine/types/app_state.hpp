#pragma once
// The engine's observed state of the front application together with the run's
// condensed action history.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine::types {

// One history entry, as the decision prompt lists it:
// "{n}. {action} - {result} ({screen_summary})".
struct EnhancedAction {
    std::string action;          // the command as performed ("CLICK:5")
    std::string action_type;     // the ActionType name ("ClickElement")
    std::string result;          // the outcome text
    std::string screen_summary;  // the screen summary at that time
    std::string timestamp;       // UTC, RFC 3339
};

// One observation of the front application, condensed.
struct ScreenState {
    std::optional<std::string> app_name;
    std::string timestamp;  // UTC, RFC 3339
    std::vector<std::string> key_elements;
    std::vector<std::string> content_indicators;
    std::vector<std::string> navigation_options;
    std::size_t element_count = 0;
};

struct AppState {
    // Longest history kept after an addition, and what a fold keeps.
    static constexpr std::size_t kMaxHistory = 100;
    static constexpr std::size_t kHistoryAfterFold = 50;
    // Byte budget of the summary before "..." is appended.
    static constexpr std::size_t kMaxSummaryBytes = 500;

    std::vector<std::string> elements;  // one rendered line per element, prompt order
    std::vector<EnhancedAction> action_history;  // oldest first
    std::vector<ScreenState> screen_states;      // oldest first

    std::optional<std::string> active_app;
    std::optional<std::string> pid;             // the front application's process id, decimal
    std::optional<std::string> visible_text;    // visible text outside the elements
    std::optional<std::string> full_text;       // the complete visible text
    std::optional<std::string> document_info;   // word-processor document information
    std::optional<std::string> screen_overview; // one-line overview (spreadsheet context)
    std::optional<std::string> ui_tree;         // raw accessibility tree text
    std::optional<std::string> history_summary; // folded older actions, absent until the first fold

    // Appends `entry`; past kMaxHistory entries the oldest are folded into
    // history_summary as "Earlier: {type} x{count}, ..." (types in first-appearance order).
    void add_action(EnhancedAction entry);
};

}  // namespace engine::types
