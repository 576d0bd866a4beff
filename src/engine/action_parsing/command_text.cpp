/*
 * Cuts command text into pieces: a command and its reasoning split at kReasoningSeparator, the
 * first word or line, separator-split pieces, and element numbers. Every split returns views into
 * the caller's text, so its results live only as long as that text. trimmed_parts gives both
 * separator splits the same trimming and the same no-separator case.
 */
#include "engine/action_parsing/command_text.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::action_parsing {
namespace {

CommandAndReasoning trimmed_parts(std::optional<SplitText> parts, std::string_view whole) {
    // With no separator the whole trimmed text is the command and the reasoning is empty.
    if (!parts) return {core::utf8::trim(whole), {}};
    return {core::utf8::trim(parts->before), core::utf8::trim(parts->after)};
}

}  // namespace

CommandAndReasoning split_at_first_separator(std::string_view line) {
    return trimmed_parts(split_first(line, kReasoningSeparator), line);
}

CommandAndReasoning split_at_last_separator(std::string_view text) {
    return trimmed_parts(split_last(text, kReasoningSeparator), text);
}

// Removes the prefix as many times as it repeats: ("--x", "-") gives "x"; an empty prefix returns
// the text as it is.
std::string_view strip_leading(std::string_view text, std::string_view prefix) {
    while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

std::string remove_all(std::string_view text, std::string_view word) {
    std::string out;
    out.reserve(text.size());
    // Each occurrence is dropped and the search resumes after it, so overlapping matches count
    // once: ("aaa", "aa") gives "a".
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word)) {
        out.append(text.substr(0, at));
        text.remove_prefix(at + word.size());
    }
    out.append(text);
    return out;
}

std::string_view first_word(std::string_view text) {
    auto word = core::utf8::trim(text);
    // The word ends at the first character that a trim would remove; one
    // character is at most four bytes.
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto byte = static_cast<unsigned char>(word[i]);
        if ((byte & 0xC0) == 0x80) continue;  // inside a character
        // The four bytes may reach into the next character, but trim moves the view's start only
        // when white space opens it. So a changed data pointer means the character at i is white
        // space.
        auto character = word.substr(i, 4);
        if (core::utf8::trim(character).data() != character.data()) return word.substr(0, i);
    }
    return word;
}

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

std::vector<std::string_view> split_all(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    // Adjacent separators give empty pieces ("a::b" gives "a", "", "b"), and text without the
    // separator gives one piece.
    for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    pieces.push_back(text);
    return pieces;
}

std::optional<SplitText> split_first(std::string_view text, std::string_view separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    return SplitText{text.substr(0, at), text.substr(at + separator.size())};
}

std::optional<SplitText> split_last(std::string_view text, std::string_view separator) {
    // rfind makes the last separator the split point, so the reasoning is only what follows it.
    const auto at = text.rfind(separator);
    if (at == std::string_view::npos) return std::nullopt;
    return SplitText{text.substr(0, at), text.substr(at + separator.size())};
}

std::optional<std::size_t> parse_element_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // One "+" is allowed, and a digit must follow: "+7" gives 7, while "", "+", "++1" and "-3"
    // give none.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // An overflowing value ends in an error, and trailing characters such as "12a" leave end short
    // of the text's end; both give none.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
}

std::string default_reasoning(std::string_view command) {
    return fmt::format("Executing: {}", core::text_cut::head_chars(command, 50));
}

}  // namespace engine::action_parsing
