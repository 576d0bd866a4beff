#pragma once
// Text rules shared by the commands of the action language: where the reasoning
// starts, how keywords are stripped, what an element number is. Every keyword
// test is case-sensitive.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::action_parsing {

// Separates a command from the model's reasoning.
inline constexpr std::string_view kReasoningSeparator = " || ";
// Joins element paths, and the texts that belong to them, in list order.
inline constexpr std::string_view kListJoiner = "|||";

struct CommandAndReasoning {
    std::string_view command;    // trimmed
    std::string_view reasoning;  // trimmed; empty without a separator
};

// One-line commands end at the first separator; whole-reply commands, whose
// argument may itself hold the separator, at the last.
CommandAndReasoning split_at_first_separator(std::string_view line);
CommandAndReasoning split_at_last_separator(std::string_view text);

// `text` without every leading repetition of `prefix`.
std::string_view strip_leading(std::string_view text, std::string_view prefix);
// `text` without any occurrence of `word`, wherever it stands.
std::string remove_all(std::string_view text, std::string_view word);

// The first white-space-separated word; the whole (empty) text when there is none.
std::string_view first_word(std::string_view text);
// `text` up to its first line feed.
std::string_view first_line(std::string_view text);

// Every piece between occurrences of `separator`, untrimmed; at least one.
std::vector<std::string_view> split_all(std::string_view text, std::string_view separator);

struct SplitText {
    std::string_view before;
    std::string_view after;
};
// Split around the first (last) occurrence of `separator`; none without one.
std::optional<SplitText> split_first(std::string_view text, std::string_view separator);
std::optional<SplitText> split_last(std::string_view text, std::string_view separator);

// A display number: decimal digits with an optional leading "+", nothing else.
// A number too large to represent is no number.
std::optional<std::size_t> parse_element_number(std::string_view text);

// "Executing: {}" with the first 50 characters of the command.
std::string default_reasoning(std::string_view command);

}  // namespace engine::action_parsing
