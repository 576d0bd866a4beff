/*
 * Scans an awk program once, left to right, keeping just enough state to tell whether ">" and "|"
 * write output or run a command. AwkReader holds a cursor, the nesting depth of parentheses and
 * brackets, whether the last token was an operand, and a stack of the depths where print or printf
 * statements began. Whether the last token was an operand decides if "/" divides or opens a
 * regular expression. A statement boundary pops the prints it ends, and a string or regular
 * expression left open makes the whole program count as redirecting.
 */
#include "engine/terminal/permissions/awk_program.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace engine::terminal::permissions {
namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Words after which a "/" begins a regular expression rather than dividing.
bool keyword_before_operand(std::string_view word) {
    return word == "print" || word == "printf" || word == "return" || word == "in" || word == "case" ||
           word == "getline" || word == "do" || word == "else";
}

class AwkReader {
public:
    explicit AwkReader(std::string_view s) : s_(s) {}

    // Returns true at the first pipe, print redirection or unreadable token, and false only on
    // reaching the end without one. Each pass consumes at least one character, so the loop always
    // ends.
    bool redirects() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '#') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
                continue;
            }
            if (c == '"') {
                if (!skip_quoted('"')) return true;
                operand_ = true;
                continue;
            }
            // After an operand "/" divides ("a/2"); after an operator such as "~", which falls to
            // the default case and clears operand_, it opens a regular expression ("$0 ~ /x/").
            if (c == '/' && !operand_) {
                if (!skip_regex()) return true;
                operand_ = true;
                continue;
            }
            if (is_word_char(c)) {
                const auto start = i_;
                while (i_ < s_.size() && is_word_char(s_[i_])) ++i_;
                const auto word = s_.substr(start, i_ - start);
                // The depth is recorded so a ">" at that same depth redirects while one inside
                // parentheses compares: in "print (a > b)" the ">" is at depth 1 and the print at
                // 0.
                if (word == "print" || word == "printf") print_depths_.push_back(depth_);
                operand_ = !keyword_before_operand(word);
                continue;
            }
            ++i_;
            switch (c) {
                case '(':
                case '[':
                    ++depth_;
                    operand_ = false;
                    break;
                case ')':
                case ']':
                    --depth_;
                    operand_ = true;
                    break;
                case ';':
                case '\n':
                case '{':
                case '}':
                    // A boundary ends every print begun at this depth or deeper; braces leave
                    // depth_ unchanged, so in "{print}" the "}" closes the print.
                    end_statements();
                    operand_ = false;
                    break;
                case '|':
                    if (peek() == '|') {
                        ++i_;
                        operand_ = false;
                        break;
                    }
                    // A lone "|" runs a command both in "cmd | getline" and in "print | cmd", so
                    // it counts whether or not a print is open.
                    return true;
                case '>':
                    // ">=" only ever compares; ">>" after print already returns on its first ">".
                    if (peek() == '=') {
                        ++i_;
                    } else if (in_print()) {
                        return true;
                    }
                    operand_ = false;
                    break;
                case '\\':
                    // Consuming the newline here keeps a continued line from ending the statement.
                    if (peek() == '\n') ++i_;  // a continued line
                    break;
                case '$':
                    operand_ = false;
                    break;
                case '+':
                case '-':
                    if (peek() == c) {  // ++ and -- leave what they follow an operand
                        ++i_;
                        break;
                    }
                    operand_ = false;
                    break;
                case ' ':
                case '\t':
                case '\r':
                    break;
                default:
                    operand_ = false;
            }
        }
        return false;
    }

private:
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    // True only when the innermost open print began at exactly the current depth.
    bool in_print() const { return !print_depths_.empty() && print_depths_.back() == depth_; }

    // A statement ends: so does any print it was, at or inside this depth.
    void end_statements() {
        while (!print_depths_.empty() && print_depths_.back() >= depth_) print_depths_.pop_back();
    }

    bool skip_quoted(char quote) {
        for (++i_; i_ < s_.size(); ++i_) {
            if (s_[i_] == '\\') {
                ++i_;
                continue;
            }
            // A string cannot span lines, so a newline means it was left open.
            if (s_[i_] == '\n') return false;
            if (s_[i_] == quote) {
                ++i_;
                return true;
            }
        }
        return false;
    }

    // A regular expression ends at an unescaped "/" outside a bracket expression.
    bool skip_regex() {
        bool bracket = false;
        for (++i_; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == '\\') {
                ++i_;
                continue;
            }
            if (c == '\n') return false;
            if (bracket) {
                if (c == ']') bracket = false;
                continue;
            }
            if (c == '[') {
                bracket = true;
                // A "]" first in a bracket expression, after an optional "^", is literal: in
                // "/[]/]/" the set holds "]" and "/", and the expression ends at the last "/".
                if (peek_at(i_ + 1) == '^') ++i_;
                if (peek_at(i_ + 1) == ']') ++i_;
                continue;
            }
            if (c == '/') {
                ++i_;
                return true;
            }
        }
        return false;
    }

    char peek_at(std::size_t at) const { return at < s_.size() ? s_[at] : '\0'; }

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = 0;
    // Starting false makes a leading "/" open a regular expression.
    bool operand_ = false;
    std::vector<int> print_depths_;
};

}  // namespace

// Each call builds a fresh reader, so no state carries from one program to the next.
bool awk_program_redirects(std::string_view program) { return AwkReader(program).redirects(); }

}  // namespace engine::terminal::permissions
