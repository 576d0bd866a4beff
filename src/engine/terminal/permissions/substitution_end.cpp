#include "engine/terminal/permissions/substitution_end.hpp"

#include <string>
#include <utility>
#include <vector>

namespace engine::terminal::permissions {
namespace {

constexpr auto kNone = std::string_view::npos;

std::optional<std::size_t> single_quoted_end(std::string_view text, std::size_t open) {
    const auto close = text.find('\'', open + 1);
    return close == kNone ? std::nullopt : std::optional(close + 1);
}

struct HereDocument {
    std::string word;
    bool strip_tabs = false;
};

// The word of a here-document whose "<<" or "<<-" ends before `at`, as bash
// compares it with each line (its quotes removed), and one past it; none when
// no word follows.
std::optional<std::pair<std::string, std::size_t>> here_document_word(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const std::size_t start = at;
    std::string word;
    while (at < text.size() && !is_metacharacter(text[at])) {
        const char c = text[at];
        if (c == '\\' && at + 1 < text.size()) {
            word += text[at + 1];
            at += 2;
        } else if (c == '\'' || c == '"') {
            const auto close = text.find(c, at + 1);
            if (close == kNone) return std::nullopt;
            word += text.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            word += c;
            ++at;
        }
    }
    if (at == start) return std::nullopt;
    return std::pair{std::move(word), at};
}

// Where the text goes on after the bodies of `documents`, which start at
// `from`: past the line that ends the last of them; none when one never ends.
std::optional<std::size_t> after_here_documents(std::string_view text, std::size_t from,
                                                const std::vector<HereDocument>& documents) {
    for (const auto& document : documents) {
        const auto last_line = here_document_end_line(text, from, document.word, document.strip_tabs);
        if (!last_line) return std::nullopt;
        from = std::min(text.find('\n', *last_line), text.size()) + 1;
    }
    return std::min(from, text.size());
}

// One past the ")" that closes the "(" at `open`, the text inside it
// arithmetic from the start or not. One pass, however deep substitutions
// nest: the open ones are kept on a stack, not in calls.
std::optional<std::size_t> closing_paren_end(std::string_view text, std::size_t open, bool arithmetic) {
    struct Part {
        bool quoted = false;      // a double-quoted text
        std::size_t parens = 0;   // of the "(" at `open` or a substitution, its parentheses still open
        std::size_t arithmetic_below = kNone;  // inside "((" while more are open than this
    };
    std::vector<Part> parts{{.arithmetic_below = arithmetic ? 0 : kNone}};
    std::vector<HereDocument> here_documents;  // begun on the line being read
    bool word_starts = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        Part& part = parts.back();
        const bool at_word_start = std::exchange(word_starts, false);
        if (!part.quoted && is_metacharacter(c)) word_starts = true;
        if (c == '$' && text.substr(i + 1, 1) == "(") {
            parts.push_back({});  // its "(" comes next
        } else if (c == '\\') {
            // A joined line goes on with the word it was at.
            if (text.substr(i + 1, 1) == "\n") word_starts = at_word_start;
            ++i;
        } else if (c == '`') {
            const auto end = backquote_end(text, i);
            if (!end) return std::nullopt;
            i = *end - 1;
        } else if (part.quoted) {
            if (c == '"') parts.pop_back();
        } else if (c == '#' && at_word_start) {
            // A comment, as bash reads one: its parentheses and quotes are text.
            const auto line_end = text.find('\n', i);
            if (line_end == kNone) return std::nullopt;
            i = line_end - 1;
        } else if (c == '\n' && !here_documents.empty()) {
            const auto after = after_here_documents(text, i + 1, std::exchange(here_documents, {}));
            if (!after) return std::nullopt;
            i = *after - 1;
        } else if (c == '<' && text.substr(i, 2) == "<<" && text.substr(i, 3) != "<<<" &&
                   part.arithmetic_below == kNone) {
            const bool strip_tabs = text.substr(i + 2, 1) == "-";
            auto word = here_document_word(text, i + (strip_tabs ? 3 : 2));
            if (!word) return std::nullopt;
            here_documents.push_back({std::move(word->first), strip_tabs});
            i = word->second - 1;
        } else if (c == '(') {
            if (text.substr(i, 2) == "((" && part.arithmetic_below == kNone) part.arithmetic_below = part.parens;
            ++part.parens;
        } else if (c == ')') {
            if (--part.parens == 0) {
                parts.pop_back();
                if (parts.empty()) return i + 1;
            } else if (part.parens <= part.arithmetic_below) {
                part.arithmetic_below = kNone;
            }
        } else if (c == '\'') {
            const auto end = single_quoted_end(text, i);
            if (!end) return std::nullopt;
            i = *end - 1;
        } else if (c == '"') {
            parts.push_back({.quoted = true});
        }
    }
    return std::nullopt;
}

}  // namespace

bool is_metacharacter(char c) { return std::string_view(" \t\n;&|()<>").contains(c); }

std::optional<std::size_t> here_document_end_line(std::string_view text, std::size_t from, std::string_view word,
                                                  bool strip_tabs) {
    while (from < text.size()) {
        const auto end = std::min(text.find('\n', from), text.size());
        auto line = text.substr(from, end - from);
        if (strip_tabs) line.remove_prefix(std::min(line.size(), line.find_first_not_of('\t')));
        if (line == word) return from;
        from = end + 1;
    }
    return std::nullopt;
}

std::optional<std::size_t> backquote_end(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '`')
            return i + 1;
    }
    return std::nullopt;
}

std::optional<std::size_t> substitution_end(std::string_view text, std::size_t open) {
    return closing_paren_end(text, open, false);
}

std::optional<std::size_t> arithmetic_end(std::string_view text, std::size_t open) {
    if (text.substr(open, 2) != "((") return std::nullopt;
    const auto inner = closing_paren_end(text, open + 1, true);
    if (!inner || text.substr(*inner, 1) != ")") return std::nullopt;
    return *inner + 1;
}

}  // namespace engine::terminal::permissions
