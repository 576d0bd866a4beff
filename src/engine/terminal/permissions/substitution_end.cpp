#include "engine/terminal/permissions/substitution_end.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace engine::terminal::permissions {
namespace {

constexpr auto kNone = std::string_view::npos;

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

// One past the `quote` that closes the one at `open`, a backslash escaping
// the character after it (a backquote, or the quote of "$'"); none when it never closes.
std::optional<std::size_t> escaped_quote_end(std::string_view text, std::size_t open, char quote,
                                             PaidPass* pass = nullptr) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (pass && !pass->reached(i)) return std::nullopt;
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return std::nullopt;
}

// The reserved words of the commands inside a substitution, as far as where
// it ends depends on them: a "case" whose patterns each end in a ")" that
// closes nothing. A reserved word counts where bash reads one: the first word
// of a command (after "if", "then", "do", "{", "!" and the like too, after
// "time" and its "-p" and "--", after "coproc" and after the word that follows
// it, and after the NAME of "function NAME"), "in" after the case's word,
// "esac" before a pattern or as a command word.
class CaseReader {
public:
    // A word starts, with `parens` open in its substitution; `literal` is the
    // word when it is plain characters only.
    void word(std::string_view literal, std::size_t parens) {
        const bool command_start = std::exchange(command_start_, false);
        const auto prefix = std::exchange(prefix_, Prefix::None);
        if (!cases_.empty() && cases_.back().parens == parens) {
            auto& open = cases_.back();
            switch (open.state) {
                case State::Word:
                    open.state = State::In;
                    return;
                case State::In:
                    if (literal == "in") {
                        open.state = State::Patterns;
                        pattern_start_ = true;
                    }
                    return;
                case State::Patterns:
                    if (std::exchange(pattern_start_, false) && literal == "esac") cases_.pop_back();
                    return;
                case State::Body:
                    if (command_start && literal == "esac") {
                        cases_.pop_back();
                        return;
                    }
                    break;
            }
        }
        if (prefix == Prefix::Name && !command_start) {
            // The name of "function NAME": its body, a compound command, follows.
            command_start_ = true;
            return;
        }
        if (prefix == Prefix::TimeOption && (literal == "-p" || literal == "--")) {
            command_start_ = true;
            prefix_ = literal == "-p" ? Prefix::TimeOption : Prefix::None;
            return;
        }
        if (!command_start) return;
        if (literal == "case") {
            cases_.push_back({parens});
        } else if (literal == "function") {
            prefix_ = Prefix::Name;
        } else if (literal == "coproc") {
            command_start_ = true;
            prefix_ = Prefix::Name;
        } else {
            // After "coproc WORD" a compound command may still come.
            command_start_ = prefix == Prefix::Name ||
                             std::ranges::find(kKeepCommandStart, literal) != kKeepCommandStart.end();
            if (literal == "time") prefix_ = Prefix::TimeOption;
        }
    }
    // An operator after which a command starts: ";", "&", "|", a new line, "(".
    void separator() {
        command_start_ = true;
        prefix_ = Prefix::None;
    }
    // A "(" before a case's pattern, which opens nothing.
    bool opens_pattern(std::size_t parens) {
        if (!in(State::Patterns, parens) || !pattern_start_) return false;
        pattern_start_ = false;
        return true;
    }
    // A ")" that ends a case's pattern rather than closing a parenthesis.
    bool ends_pattern(std::size_t parens) {
        if (!in(State::Patterns, parens)) return false;
        cases_.back().state = State::Body;
        command_start_ = true;
        return true;
    }
    // ";;", ";&" or ";;&": a case's patterns follow.
    void item_ends(std::size_t parens) {
        if (in(State::Body, parens)) {
            cases_.back().state = State::Patterns;
            pattern_start_ = true;
        }
        command_start_ = true;
    }
    // The parentheses closed down to `parens`: a case opened inside them ended there.
    void closed_to(std::size_t parens) {
        while (!cases_.empty() && cases_.back().parens > parens) cases_.pop_back();
        command_start_ = false;
    }

private:
    // Reserved words after which a command's first word still comes.
    static constexpr std::array<std::string_view, 10> kKeepCommandStart = {
        "if", "then", "else", "elif", "do", "while", "until", "{", "!", "time"};
    enum class State { Word, In, Patterns, Body };
    struct OpenCase {
        std::size_t parens;  // open in the substitution where it started
        State state = State::Word;
    };
    bool in(State state, std::size_t parens) const {
        return !cases_.empty() && cases_.back().parens == parens && cases_.back().state == state;
    }

    // What the word before asks of the next: "function" its name, after which
    // a command starts, as after "coproc" and the word after it; "time" its
    // options, after which one starts too.
    enum class Prefix { None, Name, TimeOption };

    std::vector<OpenCase> cases_;
    bool command_start_ = true;
    Prefix prefix_ = Prefix::None;
    bool pattern_start_ = false;
};

// The word that starts at `at` when it is plain characters only (no quote,
// expansion or escape), as a reserved word is written; "" otherwise.
std::string_view plain_word(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && !is_metacharacter(text[end]) &&
           !std::string_view("'\"\\$`").contains(text[end]))
        ++end;
    return end == text.size() || is_metacharacter(text[end]) ? text.substr(at, end - at) : std::string_view();
}

// One past the ")" that closes the "(" at `open`, the text inside it
// arithmetic from the start or not. One pass, however deep substitutions
// nest: the open ones are kept on a stack, not in calls.
std::optional<std::size_t> closing_paren_end(std::string_view text, std::size_t open, bool arithmetic,
                                             PaidPass* pass) {
    struct Part {
        // Commands in parentheses, a double-quoted text, or the word of a "${...}"
        // (where parentheses, comments and here-documents are text; its first "}" ends it).
        enum class Kind { Commands, Quoted, Braced } kind = Kind::Commands;
        std::size_t parens = 0;   // of the "(" at `open` or a substitution, its parentheses still open
        std::size_t arithmetic_below = kNone;  // inside "((" while more are open than this
        CaseReader cases;
    };
    std::vector<Part> parts(1);
    parts.back().arithmetic_below = arithmetic ? 0 : kNone;
    std::vector<HereDocument> here_documents;  // begun on the line being read
    bool word_starts = false;
    bool dollar = false;  // the character before was a "$" as written, not the second of "$$"
    for (std::size_t i = open; i < text.size(); ++i) {
        if (pass && !pass->reached(i)) return std::nullopt;
        const char c = text[i];
        Part& part = parts.back();
        const bool commands = part.kind == Part::Kind::Commands && part.arithmetic_below == kNone;
        const bool at_word_start = std::exchange(word_starts, false);
        const bool after_dollar = std::exchange(dollar, c == '$' && !dollar);
        if (part.kind == Part::Kind::Commands && is_metacharacter(c)) word_starts = true;
        if (commands && at_word_start && !is_metacharacter(c) && c != '#')
            part.cases.word(plain_word(text, i), part.parens);
        if (c == '$' && text.substr(i + 1, 1) == "(") {
            parts.emplace_back();  // its "(" comes next
        } else if (c == '$' && text.substr(i + 1, 1) == "{") {
            parts.push_back({.kind = Part::Kind::Braced});
            ++i;
        } else if (c == '\\') {
            // A joined line goes on with the word it was at.
            if (text.substr(i + 1, 1) == "\n") word_starts = at_word_start;
            ++i;
        } else if (c == '`') {
            const auto end = backquote_end(text, i, pass);
            if (!end) return std::nullopt;
            i = *end - 1;
        } else if (part.kind == Part::Kind::Quoted) {
            if (c == '"') parts.pop_back();
        } else if (c == '\'') {
            const auto end = after_dollar ? ansi_c_quote_end(text, i) : single_quoted_end(text, i);
            if (!end) return std::nullopt;
            i = *end - 1;
        } else if (c == '"') {
            parts.push_back({.kind = Part::Kind::Quoted});
        } else if (part.kind == Part::Kind::Braced) {
            if (c == '}') parts.pop_back();
        } else if (c == '#' && at_word_start) {
            // A comment, as bash reads one: its parentheses and quotes are text.
            const auto line_end = text.find('\n', i);
            if (line_end == kNone) return std::nullopt;
            i = line_end - 1;
        } else if (c == '\n' && !here_documents.empty()) {
            const auto after = after_here_documents(text, i + 1, std::exchange(here_documents, {}));
            if (!after) return std::nullopt;
            part.cases.separator();
            i = *after - 1;
        } else if (c == '<' && text.substr(i, 3) == "<<<") {
            i += 2;  // a here-string, whose word follows as any other
        } else if (c == '<' && text.substr(i, 2) == "<<" && part.arithmetic_below == kNone) {
            const bool strip_tabs = text.substr(i + 2, 1) == "-";
            auto word = here_document_word(text, i + (strip_tabs ? 3 : 2));
            if (!word) return std::nullopt;
            here_documents.push_back({std::move(word->first), strip_tabs});
            i = word->second - 1;
        } else if (c == '(') {
            if (commands && part.cases.opens_pattern(part.parens)) continue;
            part.cases.separator();
            if (const auto next = text.find_first_not_of(" \t", i + 1);
                commands && part.parens > 0 && next != kNone && text[next] == ')') {
                i = next;  // "NAME ( )": a function's body, a command, follows
                continue;
            }
            if (text.substr(i, 2) == "((" && part.arithmetic_below == kNone) part.arithmetic_below = part.parens;
            ++part.parens;
        } else if (c == ')') {
            if (commands && part.cases.ends_pattern(part.parens)) continue;
            if (--part.parens == 0) {
                parts.pop_back();
                if (parts.empty()) return i + 1;
                word_starts = false;  // the word goes on after the substitution
                continue;
            }
            if (part.parens <= part.arithmetic_below) part.arithmetic_below = kNone;
            part.cases.closed_to(part.parens);
        } else if (commands && c == ';' && text.substr(i + 1, 1) == ";") {
            part.cases.item_ends(part.parens);
            i += text.substr(i + 2, 1) == "&" ? 2 : 1;
        } else if (commands && c == ';' && text.substr(i + 1, 1) == "&") {
            part.cases.item_ends(part.parens);
            ++i;
        } else if (commands && std::string_view(";&|\n").contains(c)) {
            part.cases.separator();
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

std::optional<std::size_t> backquote_end(std::string_view text, std::size_t open, PaidPass* pass) {
    return escaped_quote_end(text, open, '`', pass);
}

std::optional<std::size_t> single_quoted_end(std::string_view text, std::size_t open) {
    const auto close = text.find('\'', open + 1);
    return close == kNone ? std::nullopt : std::optional(close + 1);
}

std::optional<std::size_t> ansi_c_quote_end(std::string_view text, std::size_t open) {
    return escaped_quote_end(text, open, '\'');
}

std::optional<std::size_t> substitution_end(std::string_view text, std::size_t open, PaidPass* pass) {
    return closing_paren_end(text, open, false, pass);
}

std::optional<std::size_t> arithmetic_end(std::string_view text, std::size_t open, PaidPass* pass) {
    if (text.substr(open, 2) != "((") return std::nullopt;
    const auto inner = closing_paren_end(text, open + 1, true, pass);
    if (!inner || text.substr(*inner, 1) != ")") return std::nullopt;
    return *inner + 1;
}

}  // namespace engine::terminal::permissions
