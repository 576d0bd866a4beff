#pragma once
// Reading the action lines a recording stores in `detected_actions`, one line
// per observed event:
//   📝 Action: AXValueChanged on "AXTextField" Value: "abc" Description: ""Name"" (Window: W, App: A)
//   ⌨️ Keyboard Shortcut: Ctrl+S (Save) (Window: W, App: A)
// The role is read without its quotes and its "AX" prefix ("TextField"); a
// description or title from inside its doubled quotes. A keyboard-shortcut line
// is a key press whose value is the shortcut's name and which has no role.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace repository::automation_log_repository {

struct ActionLine {
    std::string action_type;  // "ValueChanged", "FocusChanged", "Click", "KeyPress" or "Other"
    std::optional<std::string> role;
    std::optional<std::string> value;
    std::optional<std::string> description;  // else the title
    std::int32_t importance_score = 0;
};

ActionLine parse_action_line(std::string_view line);

// The text after the first `start` up to the next `end`; none when either is missing.
std::optional<std::string_view> extract_between(std::string_view text, std::string_view start, char end);

std::int32_t importance_score(std::string_view action_type, std::string_view role);

// Typing into a text field: its changes are never dropped as repeats and a run
// of them reads as one typed text.
bool is_text_entry(std::string_view action_type, const std::optional<std::string>& role);

// "{kind}|{role}|{value}|{description}|{window}": equal keys mark a repeat.
std::string repeat_key(const ActionLine& line, std::string_view window_title);

}  // namespace repository::automation_log_repository
