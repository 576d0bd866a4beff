/*
 * Turns one recorded action line into an ActionLine. A keyboard-shortcut line becomes a key press
 * named by the text after its prefix. Any other line is classified by the event words it contains,
 * then has its role, value and description or title cut out of it. A quoted part ends only at a
 * quote that a known next part or the line's end follows, so quotes inside a value stay in it. The
 * score comes last from kind and role, and repeat_key and is_text_entry let the caller drop
 * repeats while keeping typing.
 */
#include "repository/automation_log_repository/action_line.hpp"

#include <fmt/format.h>

#include <array>

namespace repository::automation_log_repository {
namespace {

constexpr std::string_view kShortcutPrefix = "⌨️ Keyboard Shortcut: ";
constexpr std::string_view kWindowPart = " (Window: ";

// What may follow a quoted part of an action line.
constexpr std::array<std::string_view, 5> kPartEnds{" Description: ", " ID: ", " Title: ", " Subrole: ",
                                                     kWindowPart};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// True when `rest`, the text after a candidate closing quote, is empty, a lone carriage return, or
// starts with one of kPartEnds.
bool ends_part(std::string_view rest) {
    // A lone carriage return counts as the line's end, since a line split from CRLF text may still
    // carry it.
    if (rest.empty() || rest == "\r") return true;
    for (auto end : kPartEnds)
        if (rest.starts_with(end)) return true;
    return false;
}

// The text inside `quote` after `marker`, up to the quote that the next part
// (or the end of the line) follows, so quotes inside the text stay in it. None
// when the marker or the closing quote is missing; empty text counts as none.
std::optional<std::string> quoted_part(std::string_view line, std::string_view marker, std::string_view quote) {
    const std::string opening = fmt::format("{}{}", marker, quote);
    const auto at = line.find(opening);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t from = at + opening.size();
    // Tries each quote after the opening in turn; for `Value: "a"b" ID: 1` the quote after a is
    // followed by b and is skipped, the one after b is followed by " ID: " and ends the text,
    // giving a"b.
    for (std::size_t p = line.find(quote, from); p != std::string_view::npos; p = line.find(quote, p + 1)) {
        if (!ends_part(line.substr(p + quote.size()))) continue;
        // A closing quote right at `from` means empty text, which is reported as none rather than
        // an empty string.
        if (p == from) return std::nullopt;
        return std::string(line.substr(from, p - from));
    }
    return std::nullopt;
}

// A recorder line doubles the quotes of descriptions and titles; other writers
// quote them once.
std::optional<std::string> described_part(std::string_view line, std::string_view marker) {
    // Doubling is decided by the marker being directly followed by two quotes anywhere in the
    // line, so an empty doubled description also gives none.
    const bool doubled = line.find(fmt::format("{}\"\"", marker)) != std::string_view::npos;
    return quoted_part(line, marker, doubled ? "\"\"" : "\"");
}

std::optional<std::string> bare_role(std::string_view text) {
    // Strips one pair of surrounding quotes, then the AX prefix: "AXButton" in quotes gives
    // Button, and a role that is only AX gives none.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.starts_with("AX")) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// Case-sensitive substring tests in this order, so a line naming both AXValueChanged and click is
// a ValueChanged.
std::string_view classify(std::string_view line) {
    if (contains(line, "AXValueChanged")) return "ValueChanged";
    if (contains(line, "AXFocusedUIElementChanged")) return "FocusChanged";
    if (contains(line, "click") || contains(line, "mouseDown")) return "Click";
    if (contains(line, "keyPress") || contains(line, "keyDown")) return "KeyPress";
    return "Other";
}

ActionLine shortcut_line(std::string_view line, std::size_t prefix_at) {
    // The name runs from just after the prefix to the window part, or to the line's end without
    // one; `Ctrl+S (Save) (Window: W, App: A)` gives `Ctrl+S (Save)`.
    std::string_view name = line.substr(prefix_at + kShortcutPrefix.size());
    name = name.substr(0, name.find(kWindowPart));
    ActionLine parsed{.action_type = "KeyPress"};
    if (!name.empty()) parsed.value = std::string(name);
    // With no role a shortcut scores as any key press, 7.
    parsed.importance_score = importance_score(parsed.action_type, "");
    return parsed;
}

}  // namespace

std::optional<std::string_view> extract_between(std::string_view text, std::string_view start, char end) {
    const auto at = text.find(start);
    if (at == std::string_view::npos) return std::nullopt;
    const auto from = at + start.size();
    const auto to = text.find(end, from);
    if (to == std::string_view::npos) return std::nullopt;
    return text.substr(from, to - from);
}

// Click 9, KeyPress 7; a value change 8 in a text area or field, 7 on a button, else 4; a focus
// change 5 on a text field or button, else 3, so a text area gets 3; anything else 4.
std::int32_t importance_score(std::string_view action_type, std::string_view role) {
    const bool text_role = role == "TextArea" || role == "TextField";
    if (action_type == "Click") return 9;
    if (action_type == "KeyPress") return 7;
    if (action_type == "ValueChanged") return text_role ? 8 : role == "Button" ? 7 : 4;
    if (action_type == "FocusChanged") return role == "TextField" || role == "Button" ? 5 : 3;
    return 4;
}

bool is_text_entry(std::string_view action_type, const std::optional<std::string>& role) {
    return action_type == "ValueChanged" && role && (*role == "TextArea" || *role == "TextField");
}

// A missing field joins as empty text, so a missing value and an empty one make the same key.
std::string repeat_key(const ActionLine& line, std::string_view window_title) {
    return fmt::format("{}|{}|{}|{}|{}", line.action_type, line.role.value_or(""), line.value.value_or(""),
                       line.description.value_or(""), window_title);
}

ActionLine parse_action_line(std::string_view line) {
    if (const auto at = line.find(kShortcutPrefix); at != std::string_view::npos) return shortcut_line(line, at);

    ActionLine parsed{.action_type = std::string(classify(line))};
    // The role is the word after the first "on " up to the next space; a quoted Role: part is
    // tried only when that fails.
    if (auto role = extract_between(line, "on ", ' ')) {
        parsed.role = bare_role(*role);
    } else if (contains(line, "Role:")) {
        if (auto quoted = extract_between(line, "Role: \"", '"')) parsed.role = bare_role(*quoted);
    }
    // A value is always single-quoted; a title fills the description only when no description was
    // read.
    parsed.value = quoted_part(line, "Value: ", "\"");
    parsed.description = described_part(line, "Description: ");
    if (!parsed.description) parsed.description = described_part(line, "Title: ");
    // Scored after the role is read, since value and focus changes depend on it.
    parsed.importance_score = importance_score(parsed.action_type, parsed.role.value_or(""));
    return parsed;
}

}  // namespace repository::automation_log_repository
