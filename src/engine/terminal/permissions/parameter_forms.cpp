#include "engine/terminal/permissions/parameter_forms.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/terminal/permissions/ansi_c_quoting.hpp"
#include "engine/terminal/permissions/shell_arithmetic.hpp"
#include "engine/terminal/permissions/shell_names.hpp"
#include "engine/terminal/permissions/substitution_end.hpp"

namespace engine::terminal::permissions {
namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The "offset" or "offset:length" of "${NAME:offset:length}", each a number
// as bash's arithmetic reads a constant (blanks around it, a sign, "010" in
// base 8, as many digits as written, wrapping past 64 bits), or nothing (0).
std::optional<Parameter> substring_form(Parameter parameter, std::string_view numbers) {
    auto number = [&]() -> std::optional<std::int64_t> {
        const auto end = std::min(numbers.find(':'), numbers.size());
        std::string_view text = numbers.substr(0, end);
        numbers.remove_prefix(end);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        if (text.empty()) return 0;
        const bool negative = text.starts_with('-');
        if (negative || text.starts_with('+')) text.remove_prefix(1);
        if (text.empty() || !is_digit(text.front()) ||
            !std::ranges::all_of(text, [](char c) { return is_name_char(c) || c == '#' || c == '@'; }))
            return std::nullopt;
        const auto value = arithmetic_constant(text);
        if (!value) return std::nullopt;
        return negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(*value)) : *value;
    };
    const auto offset = number();
    if (!offset) return std::nullopt;
    parameter.form = ":";
    parameter.offset = *offset;
    if (numbers.starts_with(':')) {
        numbers.remove_prefix(1);
        parameter.length = number();
        if (!parameter.length) return std::nullopt;
    }
    if (!numbers.empty()) return std::nullopt;
    return parameter;
}

// The text a pattern of "${NAME%word}" and its kin matches where it matches
// only itself: its quotes and backslashes taken out ('*', "?", \[ are text);
// none where it holds what bash matches against many texts ("*", "?", "[",
// an extended pattern) or expands ("$NAME", a substitution, a "~" that starts it).
std::optional<std::string> literal_pattern(std::string_view word) {
    std::string text;
    if (word.starts_with('~')) return std::nullopt;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        const char next = i + 1 < word.size() ? word[i + 1] : '\0';
        if (c == '\\') {
            if (next != '\0') text += next;
            ++i;
        } else if (c == '\'') {
            const auto close = word.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            text += word.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            for (++i; i < word.size() && word[i] != '"'; ++i) {
                if (word[i] == '$' || word[i] == '`') return std::nullopt;
                if (word[i] == '\\' && i + 1 < word.size() &&
                    std::string_view("$`\"\\").contains(word[i + 1]))
                    ++i;
                text += word[i];
            }
            if (i == word.size()) return std::nullopt;
        } else if (std::string_view("*?[`").contains(c) || (c == '$' && next != '\0') ||
                   (c == '(' && i > 0 && std::string_view("+@!").contains(word[i - 1]))) {
            return std::nullopt;
        } else {
            text += c;
        }
    }
    return text;
}

class ParameterReader {
public:
    ParameterReader(std::string_view text, ReadingBudget* budget) : text_(text), pass_(budget, 0) {}

    bool at_end() const { return pos_ >= text_.size(); }

    // Pays for what was read and not paid for yet; false once the budget cannot.
    bool pay_rest() { return pass_.paid_up_to(std::min(pos_, text_.size())); }

    // The parameter whose name starts here (just after "${"), read up to the
    // "}" that closes it, or the end of the text.
    std::optional<Parameter> parameter(bool quoted, int depth) {
        const std::size_t start = pos_;
        const bool positional = !at_end() && is_digit(text_[pos_]);
        while (!at_end() && (positional      ? is_digit(text_[pos_])
                             : pos_ == start ? is_name_start(text_[pos_])
                                             : is_name_char(text_[pos_])))
            ++pos_;
        if (pos_ == start) {
            skip_to_close();
            return std::nullopt;
        }
        Parameter parameter{.name = std::string(text_.substr(start, pos_ - start)), .quoted = quoted};
        if (closes()) return parameter;
        for (std::string_view form : {":-", ":=", ":+", ":?", "-", "=", "+", "?", "%%", "##", "%", "#"}) {
            if (!text_.substr(pos_).starts_with(form)) continue;
            pos_ += form.size();
            parameter.form = std::string(form);
            if (form.ends_with('?')) {
                skip_to_close();
                return parameter;
            }
            if (form.starts_with('%') || form.starts_with('#')) {
                // A pattern that matches only itself.
                parameter.word = literal_pattern(skip_to_close());
                if (!parameter.word) return std::nullopt;
                return parameter;
            }
            parameter.pieces = pieces(quoted, depth);
            return parameter;
        }
        if (text_[pos_] == ':') {
            ++pos_;
            return substring_form(std::move(parameter), skip_to_close());
        }
        skip_to_close();
        return std::nullopt;
    }

private:
    // Pays as the reading goes, a stretch at a time.
    bool paid() { return pass_.reached(std::min(pos_, text_.size())); }
    // As paid(); where the budget cannot pay, the rest of the word is not followed.
    bool paid(std::vector<WordPiece>& out) {
        if (paid()) return true;
        pos_ = text_.size();
        out.push_back({.kind = WordPiece::Kind::Unfollowed});
        return false;
    }

    // At the "}" that closes the expansion (read too) or the end of the text.
    bool closes() {
        if (at_end()) return true;
        if (text_[pos_] != '}') return false;
        ++pos_;
        return true;
    }

    // The pieces of a word up to the "}" that closes its expansion (read too)
    // or the end of the text; `in_double_quotes`: the expansion is quoted.
    std::vector<WordPiece> pieces(bool in_double_quotes, int depth) {
        std::vector<WordPiece> out;
        if (depth >= kMaxNestedParameters) {
            skip_to_close();
            return {{.kind = WordPiece::Kind::Unfollowed}};
        }
        if (!in_double_quotes) tilde(out);
        // Inside double quotes single quotes are text, but a "}" between them closes nothing.
        bool between_single_quotes = false;
        while (between_single_quotes ? !at_end() : !closes()) {
            if (!paid(out)) break;
            const char c = text_[pos_];
            if (c == '\\') {
                backslash(out, in_double_quotes, "$`\"\\}");
            } else if (c == '"') {
                ++pos_;
                double_quoted(out, depth, false);
            } else if (c == '\'' && in_double_quotes) {
                between_single_quotes = !between_single_quotes;
                add_text(out, text_.substr(pos_++, 1), false);
            } else if (c == '\'') {
                const auto close = single_quoted_end(text_, pos_);
                if (!close) {
                    unknown_to_end(out);
                    break;
                }
                add_text(out, text_.substr(pos_ + 1, *close - pos_ - 2), false);
                pos_ = *close;
            } else if (c == '$') {
                dollar(out, in_double_quotes, true, depth);
            } else if (c == '`') {
                unknown_until(out, backquote_end(text_, pos_, &pass_));
            } else {
                add_text(out, text_.substr(pos_++, 1), !in_double_quotes);
            }
        }
        return out;
    }

    // A "~" that starts the word: alone or before "/", the home folder; before
    // a user's name (or "+", "-"), a folder known only as the line runs.
    void tilde(std::vector<WordPiece>& out) {
        if (at_end() || text_[pos_] != '~') return;
        std::size_t end = pos_ + 1;
        while (end < text_.size() &&
               (is_name_char(text_[end]) || std::string_view(".+-").contains(text_[end])))
            ++end;
        const bool ends_prefix = end == text_.size() || text_[end] == '/' || text_[end] == '}';
        if (!ends_prefix) return;
        out.push_back({.kind = end == pos_ + 1 ? WordPiece::Kind::Home : WordPiece::Kind::Unknown});
        pos_ = end;
    }

    // At a backslash, which quotes the character after it and before a new
    // line joins the lines; inside double quotes (`in_quotes`) it stays as
    // written before a character `escapes` does not hold.
    void backslash(std::vector<WordPiece>& out, bool in_quotes, std::string_view escapes) {
        if (pos_ + 1 >= text_.size()) {
            add_text(out, text_.substr(pos_++, 1), !in_quotes);
            return;
        }
        const char next = text_[pos_ + 1];
        if (next != '\n') {
            if (in_quotes && !escapes.contains(next)) add_text(out, "\\", false);
            add_text(out, text_.substr(pos_ + 1, 1), false);
        }
        pos_ += 2;
    }

    // Inside "...", just past its opening quote: text, expansions and
    // escapes as in any double-quoted text, up to its closing quote.
    // `spelled`: the quote of $"...".
    void double_quoted(std::vector<WordPiece>& out, int depth, bool spelled) {
        std::vector<WordPiece> quoted;
        while (!at_end() && text_[pos_] != '"') {
            if (!paid(quoted)) break;
            const char c = text_[pos_];
            if (c == '\\') {
                backslash(quoted, true, "$`\"\\");
            } else if (c == '$') {
                dollar(quoted, true, false, depth);
            } else if (c == '`') {
                unknown_until(quoted, backquote_end(text_, pos_, &pass_));
            } else {
                add_text(quoted, text_.substr(pos_++, 1), false);
            }
        }
        if (at_end()) quoted.push_back({.kind = WordPiece::Kind::Unknown});
        ++pos_;
        for (auto& piece : quoted) {
            if (piece.kind == WordPiece::Kind::Text)
                add_text(out, piece.text, false, spelled);
            else
                out.push_back(std::move(piece));
        }
    }

    // At a "$": a parameter, $'...' and $"..." where `quoting` (not inside a
    // quote of the word's own), an expansion known only as the line runs, or
    // the dollar sign itself.
    void dollar(std::vector<WordPiece>& out, bool quoted, bool quoting, int depth) {
        const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if (next == '(') return unknown_until(out, substitution_end(text_, pos_ + 1, &pass_));
        if (next == '{') {
            pos_ += 2;
            auto inner = parameter(quoted, depth + 1);
            if (!inner) return out.push_back({.kind = WordPiece::Kind::Unknown});
            return out.push_back({.kind = WordPiece::Kind::Parameter,
                                  .parameter = std::make_shared<const Parameter>(std::move(*inner))});
        }
        if (next == '\'' || next == '"') {
            if (!quoting) return unknown_to_end(out);
            if (next == '"') {
                pos_ += 2;
                return double_quoted(out, depth, true);
            }
            const auto close = ansi_c_quote_end(text_, pos_ + 1);
            if (!close) return unknown_to_end(out);
            add_text(out, ansi_c_value(text_.substr(pos_ + 2, *close - pos_ - 3)), false, true);
            pos_ = *close;
            return;
        }
        std::size_t end = pos_ + 1;
        if (is_digit(next)) {
            end = pos_ + 2;  // "$10" is "$1" and a "0"
        } else if (is_name_start(next)) {
            while (end < text_.size() && is_name_char(text_[end])) ++end;
        } else if (next != '\0' && std::string_view("@*#?$!-").contains(next)) {
            pos_ += 2;
            return out.push_back({.kind = WordPiece::Kind::Unknown});
        } else {
            add_text(out, text_.substr(pos_++, 1), !quoted);
            return;
        }
        auto plain = std::make_shared<const Parameter>(
            Parameter{.name = std::string(text_.substr(pos_ + 1, end - pos_ - 1)), .quoted = quoted});
        out.push_back({.kind = WordPiece::Kind::Parameter, .parameter = std::move(plain)});
        pos_ = end;
    }

    void unknown_until(std::vector<WordPiece>& out, std::optional<std::size_t> end) {
        pos_ = end.value_or(text_.size());
        out.push_back({.kind = WordPiece::Kind::Unknown});
    }

    void unknown_to_end(std::vector<WordPiece>& out) { unknown_until(out, std::nullopt); }

    static void add_text(std::vector<WordPiece>& out, std::string_view text, bool split,
                         bool spelled = false) {
        if (!out.empty() && out.back().kind == WordPiece::Kind::Text && out.back().split == split &&
            out.back().spelled == spelled) {
            out.back().text += text;
            return;
        }
        out.push_back({.text = std::string(text), .split = split, .spelled = spelled});
    }

    // Passes over the rest of an expansion's word up to the "}" that closes
    // it (read too) or the end of the text: quotes, substitutions and
    // expansions inside it close nothing. What it passed over.
    std::string_view skip_to_close() {
        const std::size_t start = pos_;
        std::vector<char> open;  // inside the word: '{' for an expansion, '"' for a double quote
        auto past = [&](std::optional<std::size_t> end) { pos_ = end.value_or(text_.size()); };
        while (pos_ < text_.size()) {
            if (!paid()) {
                pos_ = text_.size();
                break;
            }
            const char c = text_[pos_];
            const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
            const bool in_quote = !open.empty() && open.back() == '"';
            if (c == '\\') {
                pos_ += 2;
            } else if (c == '`') {
                past(backquote_end(text_, pos_, &pass_));
            } else if (c == '$' && next == '(') {
                past(substitution_end(text_, pos_ + 1, &pass_));
            } else if (c == '$' && next == '{') {
                open.push_back('{');
                pos_ += 2;
            } else if (c == '$' && next == '\'' && !in_quote) {
                past(ansi_c_quote_end(text_, pos_ + 1));
            } else if (c == '$' && next == '$') {
                pos_ += 2;  // "$$" is a parameter of its own
            } else if (in_quote) {
                if (c == '"') open.pop_back();
                ++pos_;
            } else if (c == '"') {
                open.push_back('"');
                ++pos_;
            } else if (c == '\'') {
                past(single_quoted_end(text_, pos_));
            } else if (c == '}' && open.empty()) {
                return text_.substr(start, pos_++ - start);
            } else {
                if (c == '}') open.pop_back();
                ++pos_;
            }
        }
        pos_ = std::min(pos_, text_.size());
        return text_.substr(start, pos_ - start);
    }

    std::string_view text_;
    PaidPass pass_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Parameter> read_parameter(std::string_view inner, bool in_double_quotes,
                                        ReadingBudget* budget) {
    ParameterReader reader(inner, budget);
    auto parameter = reader.parameter(in_double_quotes, 0);
    if (!reader.pay_rest() || !reader.at_end()) return std::nullopt;
    return parameter;
}

std::vector<std::string_view> arithmetic_parts(std::string_view inner) {
    std::vector<std::string_view> parts;
    std::size_t at = inner.starts_with('!') || inner.starts_with('#') ? 1 : 0;
    const std::size_t name = at;
    while (at < inner.size() && is_name_char(inner[at])) ++at;
    if (at == name) return parts;
    if (at < inner.size() && inner[at] == '[') {
        const auto end = subscript_end(inner, at);
        if (end == std::string_view::npos) return parts;
        const auto subscript = inner.substr(at + 1, end - at - 1);
        if (subscript != "@" && subscript != "*") parts.push_back(subscript);
        at = end + 1;
    }
    if (at >= inner.size() || inner[at] != ':') return parts;
    if (at + 1 < inner.size() && std::string_view("-=+?").contains(inner[at + 1])) return parts;
    // The offset, then the length, each up to a ":" outside parentheses and brackets.
    std::size_t start = at + 1;
    int depth = 0;
    for (std::size_t i = start; i <= inner.size(); ++i) {
        if (i < inner.size() && (inner[i] == '(' || inner[i] == '[')) ++depth;
        if (i < inner.size() && (inner[i] == ')' || inner[i] == ']')) --depth;
        if (i == inner.size() || (inner[i] == ':' && depth == 0)) {
            parts.push_back(inner.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace engine::terminal::permissions
