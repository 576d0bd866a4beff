#include "engine/terminal/permissions/shell_syntax.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "engine/terminal/permissions/ansi_c_quoting.hpp"
#include "engine/terminal/permissions/parameter_forms.hpp"
#include "engine/terminal/permissions/shell_bounds.hpp"
#include "engine/terminal/permissions/shell_names.hpp"
#include "engine/terminal/permissions/substitution_end.hpp"

namespace engine::terminal::permissions {
namespace {

// Longest first, so "&&" is found before "&".
constexpr std::array<std::string_view, 25> kOperators = {
    ";;&", "<<<", "<<-", "&>>", "&&", "||", ";;", ";&", "|&", "&>", ">>", ">|", ">&",
    "<<",  "<>",  "<&",  "<(",  ">(", ">",  "<",  "|",  "&",  ";",  "(",  ")"};

constexpr std::array<std::string_view, 8> kRedirections = {">", ">>", ">|", "<", "<>", "&>", "&>>", ">&"};

// Reserved words that open compound commands (or time them), at command position.
constexpr std::array<std::string_view, 19> kReserved = {
    "if",    "then", "elif", "else", "fi",       "case", "esac",   "for", "select", "while",
    "until", "do",   "done", "in",   "function", "time", "coproc", "{",   "[["};

// Reserved words that open a compound command.
constexpr std::array<std::string_view, 8> kCompoundOpeners = {"{", "[[", "if", "for", "while", "until", "case", "select"};

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// NAME=, NAME+= or NAME[subscript]= at the start of the word as written.
bool opens_with_assignment(std::string_view raw) {
    if (raw.empty() || !is_name_start(raw[0])) return false;
    std::size_t i = 1;
    while (i < raw.size() && is_name_char(raw[i])) ++i;
    if (i < raw.size() && raw[i] == '[') {
        auto close = raw.find(']', i);
        if (close == std::string_view::npos) return false;
        i = close + 1;
    }
    if (i < raw.size() && raw[i] == '+') ++i;
    return i < raw.size() && raw[i] == '=';
}

// How the text of a body is written in the line.
enum class BodyForm {
    AsRead,        // the body of "$(" or "<(", as the shell reads it
    HereDocument,  // any text, which a shell may read
    // The body of a backquote, from which bash takes the backslash out of
    // "\\", "\`" and "\$" before it reads it; inside double quotes also out of '\"'.
    Backquoted,
    BackquotedInDoubleQuotes,
};

// A body the lenient reading reads as a text of its own: of a command or
// process substitution, or of a here-document. `start` is where it starts in
// the commands of the text it is in (none: before the first).
struct Body {
    std::string_view text;
    std::optional<BodyStart> start;
    BodyForm form = BodyForm::AsRead;
};

// The text bash reads from a backquote's body written as `body`.
std::string backquote_text(std::string_view body, bool in_double_quotes) {
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size() &&
            (std::string_view("\\`$").contains(body[i + 1]) || (in_double_quotes && body[i + 1] == '"')))
            ++i;
        text += body[i];
    }
    return text;
}

class Splitter {
public:
    // Pays for the reading from `budget`, when given, as it goes (and stops
    // with the run); reads leniently where told, which needs a budget.
    Splitter(std::string_view text, Substitutions substitutions, ReadingBudget* budget, bool lenient = false)
        : text_(text), substitutions_(substitutions), lenient_(lenient), budget_(budget), pass_(budget, 0) {}

    // The bodies read leniently, in order; those of a command a failed run()
    // did not finish start after the commands read.
    std::vector<Body> take_bodies() {
        start_bodies(std::nullopt);
        return std::move(bodies_);
    }
    // The commands read before a failed run().
    std::vector<SimpleCommand> take_read() { return std::move(commands_); }
    // Whether the compound commands read so far closed as they opened.
    bool structure_followed() const { return bounds_.followed(); }

    core::Result<std::vector<SimpleCommand>> run() {
        while (true) {
            if (!paid()) return core::fail(kCutShort);
            if (lenient_) bounds_.reached(pos_);
            skip_blanks();
            if (at_end()) break;
            const char c = text_[pos_];
            if (c == '#') {
                while (!at_end() && text_[pos_] != '\n') ++pos_;
                continue;
            }
            if (c == '\n') {
                // After "|", "&&" or "||" the command goes on on the next line.
                const bool goes_on = needs_more_ && empty_command();
                ++pos_;
                if (auto ended = end_command("\n"); !ended) return core::fail(ended.error());
                if (lenient_ && !goes_on) bounds_.separator("\n");
                read_here_documents();
                continue;
            }
            if (auto op = operator_here()) {
                if (auto handled = handle_operator(*op); !handled) return core::fail(handled.error());
                continue;
            }
            auto word = read_word();
            if (!word) return core::fail(word.error());
            if (auto placed = place_word(std::move(*word)); !placed) return core::fail(placed.error());
        }
        if (!paid()) return core::fail(kCutShort);
        if (needs_more_ && empty_command() && !lenient_)
            return core::fail("the command line ends after an operator");
        if (auto ended = end_command(""); !ended) return core::fail(ended.error());
        if (lenient_) bounds_.finish();
        return std::move(commands_);
    }

private:
    static constexpr const char* kCutShort = "a reading cut short by its budget or a stop";

    bool at_end() const { return pos_ >= text_.size(); }

    // Pays for the text read since the last payment; false once the budget is
    // spent or the run stopped.
    bool paid() { return pass_.paid_up_to(pos_); }

    void skip_blanks() {
        while (!at_end()) {
            if (is_space_or_tab(text_[pos_])) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "\\\n") {
                pos_ += 2;
            } else {
                break;
            }
        }
    }

    std::optional<std::string_view> operator_here() const {
        for (auto op : kOperators)
            if (text_.substr(pos_, op.size()) == op) return op;
        return std::nullopt;
    }

    bool empty_command() const {
        return current_.words.empty() && current_.assignments.empty() && current_.redirections.empty() &&
               !current_.here_strings;
    }

    void note_span(std::size_t start, std::size_t end) {
        if (!span_start_) span_start_ = start;
        span_end_ = end;
    }

    // Closes the simple command before a separator; `op` "" is the end of text.
    core::Result<void> end_command(std::string_view op) {
        prefix_ = Prefix::None;
        auto closed = bounds_.take_closed_compound();
        const bool control = op == "&&" || op == "||" || op == "|" || op == "|&";
        if (empty_command()) {
            if ((control || op == ";" || op == "&") && !lenient_)
                return core::fail("syntax error near `" + std::string(op) + "'");
            start_bodies(std::nullopt);
            // A reserved word that ended here ("fi", "done") is no part of the next command's text.
            span_start_.reset();
            return {};
        }
        // A command of here-strings alone spans no text of its own.
        if (span_start_) current_.text = std::string(text_.substr(*span_start_, span_end_ - *span_start_));
        current_.separator = std::string(op);
        if (lenient_ && bounds_.in_arithmetic()) current_.role = CommandRole::InsideArithmetic;
        if (coproc_name_) current_.shells.coproc_name = std::exchange(coproc_name_, std::nullopt);
        if (current_.words.empty() && current_.assignments.empty()) {
            current_.shells.redirects_subshell = closed.subshell;
            current_.shells.redirects_function = std::move(closed.function_name);
        }
        start_bodies(BodyStart{commands_.size()});
        for (auto& document : here_documents_)
            if (!document.command) document.command = commands_.size();
        commands_.push_back(std::move(current_));
        current_ = {};
        span_start_.reset();
        needs_more_ = control;
        return {};
    }

    // The bodies found in the command being read start with it (`start`), or,
    // where it holds nothing, once the commands before it have run.
    void start_bodies(std::optional<BodyStart> start) {
        if (!start && !commands_.empty()) start = BodyStart{commands_.size() - 1, true};
        for (auto body : std::exchange(bodies_of_command_, {})) bodies_[body].start = start;
    }

    void add_body(std::string_view text, BodyForm form = BodyForm::AsRead) {
        bodies_of_command_.push_back(bodies_.size());
        bodies_.push_back({.text = text, .form = form});
    }

    // After the new line that ends the line holding "<<WORD", the body of
    // each here-document, up to the line that is its WORD (after leading tabs
    // with "<<-").
    void read_here_documents() {
        for (const auto& document : std::exchange(here_documents_, {})) {
            const std::size_t start = pos_;
            pos_ = here_document_end_line(text_, pos_, document.word, document.strip_tabs).value_or(text_.size());
            bodies_[document.body].text = text_.substr(start, pos_ - start);
            if (document.command && *document.command < commands_.size())
                commands_[*document.command].here_document = std::string(bodies_[document.body].text);
            pos_ = std::min(text_.find('\n', pos_), text_.size());
            if (!at_end()) ++pos_;
        }
    }

    // Compound syntax read as lists of simple commands.
    core::Result<void> handle_leniently(std::string_view op) {
        const std::size_t start = pos_;
        const bool command_start = empty_command();
        const bool one_name =
            current_.words.size() == 1 && current_.assignments.empty() && current_.redirections.empty();
        pos_ += op.size();
        if (op == "<(" || op == ">(") {
            auto end = substitution_end(text_, start + 1, &pass_);
            if (!end) return core::fail("an unterminated process substitution");
            add_body(text_.substr(start + 2, *end - start - 3));
            pos_ = *end;
            return {};
        }
        if (op == "<<" || op == "<<-" || op == "<<<") {
            // The string is skipped, and a here-document's word; its body is
            // read as commands (a shell may read it), but "<<" inside "(( ))" shifts.
            skip_blanks();
            if (at_end() || operator_here() || text_[pos_] == '\n') return {};
            auto word = read_word();
            if (!word) return core::fail(word.error());
            if (op != "<<<" && !bounds_.in_arithmetic()) {
                here_documents_.push_back({word->value, op == "<<-", bodies_.size(), std::nullopt});
                add_body({}, BodyForm::HereDocument);
            }
            if (op == "<<<") {
                if (!current_.here_strings) current_.here_strings = std::make_shared<std::vector<HereString>>();
                current_.here_strings->push_back({std::move(*word), current_.redirections.size()});
            }
            return {};
        }
        if (auto ended = end_command(";"); !ended) return ended;
        if (op == ";;" || op == ";&" || op == ";;&") {
            bounds_.case_item_ends(op);
        } else if (op == ")") {
            bounds_.close_paren();
        } else if (function_parentheses()) {
            // "NAME ( )": its body follows ("function NAME" said so already);
            // "a=()" is an empty array.
            pos_ = text_.find(')', pos_) + 1;
            if (one_name) {
                commands_.back().role = CommandRole::FunctionHead;
                bounds_.function_defined(commands_.back().words.front().value);
            }
        } else if (const auto end = command_start ? paid_arithmetic_end(start) : std::nullopt) {
            // The arithmetic command itself, then the words inside it, read for what they hold.
            SimpleCommand arithmetic{
                .role = std::exchange(head_role_, CommandRole::Simple) == CommandRole::ForHead
                            ? CommandRole::ArithmeticFor
                            : CommandRole::Arithmetic,
                .arithmetic = std::string(text_.substr(start + 2, *end - std::min(*end, start + 4))),
                .text = std::string(text_.substr(start, *end - start)),
                .separator = ";"};
            if (coproc_name_) arithmetic.shells.coproc_name = std::exchange(coproc_name_, std::nullopt);
            commands_.push_back(std::move(arithmetic));
            bounds_.open_arithmetic(*end);
            pos_ = start + 2;
        } else {
            bounds_.open_paren();
        }
        return {};
    }

    // The end of an arithmetic command opening at `open`. A "((" that never
    // closes is scanned to the end of the text, and so would every one after
    // it be: the scan is paid as it goes, and once the budget is spent none is made.
    std::optional<std::size_t> paid_arithmetic_end(std::size_t open) {
        if (text_.substr(open, 2) != "((" || budget_->spent()) return std::nullopt;
        PaidPass scan(budget_, open);
        const auto end = arithmetic_end(text_, open, &scan);
        if (!scan.paid_up_to(end.value_or(text_.size())) || budget_->spent()) return std::nullopt;
        return end;
    }

    // At "(": only blanks before the ")".
    bool function_parentheses() const {
        const auto next = text_.find_first_not_of(" \t", pos_);
        return next != std::string_view::npos && text_[next] == ')';
    }

    core::Result<void> handle_operator(std::string_view op) {
        auto descriptor = std::exchange(descriptor_, {});
        auto descriptor_variable = std::exchange(descriptor_variable_, {});
        if (lenient_ && (op == "(" || op == ")" || op == "<(" || op == ">(" || op == ";;" || op == ";&" ||
                         op == ";;&" || op == "<<" || op == "<<-" || op == "<<<"))
            return handle_leniently(op);
        if (op == "(" || op == ")") return core::fail("a subshell or function definition");
        if (op == "<(" || op == ">(") return core::fail("process substitution");
        if (op == ";;" || op == ";&" || op == ";;&")
            return core::fail("syntax error near `" + std::string(op) + "'");
        if (op == "<<" || op == "<<-" || op == "<<<") return core::fail("a here-document");
        const std::size_t start = pos_;
        pos_ += op.size();
        if (op == "<&" || std::ranges::find(kRedirections, op) != kRedirections.end()) {
            skip_blanks();
            if (at_end() || operator_here() || text_[pos_] == '\n')
                return core::fail("a redirection without a target");
            auto target = read_word();
            if (!target) return core::fail(target.error());
            const std::size_t end = target->end;
            current_.redirections.push_back(
                {std::string(op), std::move(*target), descriptor, descriptor_variable});
            note_span(start, end);
            return {};
        }
        if (auto ended = end_command(op); !ended) return ended;
        if (lenient_) bounds_.separator(op);
        return {};
    }

    // A word directly followed by "<" or ">" may be a descriptor number ("2>").
    core::Result<void> place_word(ShellWord word) {
        const std::string_view written = text_.substr(word.start, word.end - word.start);
        if (!at_end() && (text_[pos_] == '<' || text_[pos_] == '>')) {
            if (!word.quoted && !written.empty() && std::ranges::all_of(written, [](char c) {
                    return std::isdigit(static_cast<unsigned char>(c));
                })) {
                note_span(word.start, word.end);
                if (written.size() < 8) descriptor_ = std::stoi(std::string(written));
                return {};
            }
            if (written.starts_with('{') && written.ends_with('}') && !lenient_)
                return core::fail("a redirection to a named descriptor");
            // "{NAME}>file": bash puts the descriptor it opens in NAME.
            if (written.size() > 2 && written.starts_with('{') && written.ends_with('}') &&
                is_name(written.substr(1, written.size() - 2))) {
                note_span(word.start, word.end);
                descriptor_variable_ = std::string(written.substr(1, written.size() - 2));
                return {};
            }
        }
        const bool first_of_command = empty_command();
        // The "}" that closes a group is a reserved word, as "{" is, and no part of a command's text.
        if (lenient_ && first_of_command && !word.quoted && word.value == "}") {
            bounds_.word(word.value, word.quoted, true);
            return {};
        }
        note_span(word.start, word.end);
        if (current_.words.empty()) {
            if (lenient_ && keyword_word(word)) return {};
            if (!word.quoted && word.value == "!" && current_.assignments.empty()) return {};
        }
        if (lenient_) bounds_.word(word.value, word.quoted, first_of_command);
        if (current_.words.empty()) {
            if (!word.quoted && std::ranges::find(kReserved, word.value) != kReserved.end()) {
                if (!lenient_) return core::fail("a compound command");
                prefix_ = word.value == "time"     ? Prefix::Time
                          : word.value == "coproc"   ? Prefix::Coproc
                          : word.value == "function" ? Prefix::Function
                                                     : Prefix::None;
                if (word.value == "coproc") coproc_name_ = "COPROC";
                if (word.value == "for") head_role_ = CommandRole::ForHead;
                if (word.value == "select") head_role_ = CommandRole::SelectHead;
                if (word.value == "[[") head_role_ = CommandRole::Conditional;
                return {};
            }
            if (first_of_command && lenient_) {
                current_.role = std::exchange(head_role_, CommandRole::Simple);
                if (bounds_.in_conditional() && current_.role != CommandRole::Conditional)
                    current_.role = CommandRole::ConditionalRest;
                if (bounds_.in_case_patterns()) current_.role = CommandRole::CaseHead;
            }
            // Inside "[[ ]]" a word that looks like one is an operand.
            if (opens_with_assignment(written) && !(lenient_ && bounds_.in_conditional())) {
                current_.assignments.push_back(std::move(word));
                return {};
            }
        }
        current_.words.push_back(std::move(word));
        return {};
    }

    // Whether the word, right after "time", "coproc" or "function", belongs to
    // that keyword rather than being the command word: time's "-p" and "--",
    // the NAME of a coproc that a compound command follows, a function's NAME.
    // The compound command after them is then read as any other.
    bool keyword_word(const ShellWord& word) {
        switch (std::exchange(prefix_, Prefix::None)) {
            case Prefix::Time:
                if (!word.quoted && word.value == "-p") {
                    prefix_ = Prefix::TimeOption;
                    return true;
                }
                [[fallthrough]];
            case Prefix::TimeOption: return !word.quoted && word.value == "--";
            // "coproc {", "coproc if", ...: the compound command itself, not its name.
            case Prefix::Coproc:
                if (opens_compound(word) || !compound_follows()) return false;
                coproc_name_ = word.value;
                return true;
            case Prefix::Function:
                bounds_.function_defined(word.value);
                return true;
            case Prefix::None: break;
        }
        return false;
    }

    static bool opens_compound(const ShellWord& word) {
        return !word.quoted && std::ranges::find(kCompoundOpeners, word.value) != kCompoundOpeners.end();
    }

    // A compound command starts at the next word: "(", "((" or a reserved word that opens one.
    bool compound_follows() const {
        std::size_t at = pos_;
        while (at < text_.size() && (is_space_or_tab(text_[at]) || text_.substr(at, 2) == "\\\n"))
            at += text_[at] == '\\' ? 2 : 1;
        const auto rest = text_.substr(at);
        if (rest.starts_with('(')) return true;
        return std::ranges::any_of(kCompoundOpeners, [&](std::string_view opener) {
            return rest.starts_with(opener) && (rest.size() == opener.size() || is_metacharacter(rest[opener.size()]));
        });
    }

    core::Result<ShellWord> read_word() {
        ShellWord word;
        word.start = pos_;
        bool first_char = true;
        bool bracket_open = false;  // an unquoted "[" was read
        while (!at_end() && !is_metacharacter(text_[pos_])) {
            if (!pass_.reached(pos_)) return core::fail(kCutShort);
            const char c = text_[pos_];
            if (c == '\\') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
                    pos_ += 2;
                    continue;
                }
                word.quoted = true;
                if (pos_ + 1 < text_.size()) word.value += text_[pos_ + 1];
                // A backslash that ends the text escapes nothing; the word ends with the text.
                pos_ = std::min(pos_ + 2, text_.size());
            } else if (c == '\'') {
                const auto close = single_quoted_end(text_, pos_);
                if (!close) return core::fail("an unterminated quote");
                word.quoted = true;
                word.value += text_.substr(pos_ + 1, *close - pos_ - 2);
                pos_ = *close;
            } else if (c == '"') {
                ++pos_;
                if (auto read = read_double_quoted(word); !read) return core::fail(read.error());
            } else if (c == '`') {
                if (auto kept = keep_substitution(word, backquote_end(text_, pos_, &pass_), false); !kept)
                    return core::fail(kept.error());
            } else if (c == '$') {
                if (auto read = read_dollar(word, false); !read) return core::fail(read.error());
            } else if (c == '~' && !first_char && expands_tilde_after(text_.substr(word.start, pos_ - word.start))) {
                // bash expands it after the "=" (or a ":") of a word that looks like an
                // assignment: alone, or before "/" or ":", it is "$HOME".
                const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
                word.expands = true;
                if (next == '\0' || next == '/' || next == ':' || is_metacharacter(next))
                    note_parameter(word, "HOME", 1, true);
                else
                    word.opaque = true;
                word.value += c;
                ++pos_;
            } else if (c == '~' && first_char) {
                const bool plain =
                    pos_ + 1 >= text_.size() || text_[pos_ + 1] == '/' || is_metacharacter(text_[pos_ + 1]);
                (plain ? word.tilde : word.opaque) = true;
                word.expands = word.expands || !plain;
                word.value += c;
                ++pos_;
            } else {
                // A "[" is a pattern only with a "]" after it that closes it.
                if (std::string_view("*?{}").find(c) != std::string_view::npos || (c == ']' && bracket_open))
                    word.globs = true;
                bracket_open = bracket_open || c == '[';
                word.value += c;
                ++pos_;
            }
            first_char = false;
        }
        word.end = pos_;
        const std::string_view written = text_.substr(word.start, word.end - word.start);
        word.assignment = opens_with_assignment(written);
        if (lenient_ && word.assignment && written.ends_with('=') && !at_end() && text_[pos_] == '(')
            return read_elements(std::move(word));
        return word;
    }

    // "NAME=(" was read: the elements of the array it assigns, up to the ")"
    // that closes them, across lines and comments.
    core::Result<ShellWord> read_elements(ShellWord word) {
        word.compound = true;
        ++pos_;
        while (true) {
            if (!paid()) return core::fail(kCutShort);
            while (!at_end() &&
                   (is_space_or_tab(text_[pos_]) || text_[pos_] == '\n' || text_.substr(pos_, 2) == "\\\n"))
                pos_ += text_[pos_] == '\\' ? 2 : 1;
            if (at_end()) return core::fail("an unterminated array assignment");
            if (text_[pos_] == ')') break;
            if (text_[pos_] == '#') {
                while (!at_end() && text_[pos_] != '\n') ++pos_;
                continue;
            }
            if (is_metacharacter(text_[pos_])) return core::fail("syntax error in an array assignment");
            auto element = read_word();
            if (!element) return element;
            word.elements.push_back(std::move(*element));
        }
        ++pos_;
        word.end = pos_;
        return word;
    }

    // Keeps the substitution that ends at `end` as an expanding part of the word.
    core::Result<void> keep_substitution(ShellWord& word, std::optional<std::size_t> end,
                                         bool in_double_quotes) {
        if (substitutions_ == Substitutions::Refuse && !lenient_) return core::fail("command substitution");
        if (!end) return core::fail("an unterminated command substitution");
        word.expands = true;
        word.opaque = true;
        if (lenient_) keep_body_until(pos_, *end, in_double_quotes);
        word.value += text_.substr(pos_, *end - pos_);
        pos_ = *end;
        return {};
    }

    core::Result<void> read_double_quoted(ShellWord& word) {
        word.quoted = true;
        while (true) {
            if (at_end()) return core::fail("an unterminated quote");
            if (!pass_.reached(pos_)) return core::fail(kCutShort);
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return {};
            }
            if (c == '`') {
                if (auto kept = keep_substitution(word, backquote_end(text_, pos_, &pass_), true); !kept)
                    return kept;
                continue;
            }
            if (c == '\\' && pos_ + 1 < text_.size() &&
                std::string_view("$`\"\\\n").find(text_[pos_ + 1]) != std::string_view::npos) {
                if (text_[pos_ + 1] != '\n') word.value += text_[pos_ + 1];
                pos_ += 2;
            } else if (c == '$') {
                if (auto read = read_dollar(word, true); !read) return read;
            } else {
                word.value += c;
                ++pos_;
            }
        }
    }

    // At a "$": an expansion, a substitution (refused) or a plain dollar sign.
    core::Result<void> read_dollar(ShellWord& word, bool in_double_quotes) {
        const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if (next == '(') {
            const auto end = substitution_end(text_, pos_ + 1, &pass_);
            auto arithmetic = arithmetic_text(pos_, end);
            if (!arithmetic || (substitutions_ == Substitutions::Refuse && !lenient_))
                return keep_substitution(word, end, in_double_quotes);
            // What a substitution inside it runs is read as any body is.
            if (lenient_) keep_body_until(pos_, *end, in_double_quotes);
            return keep_arithmetic(word, std::move(*arithmetic), *end, in_double_quotes);
        }
        if (next == '[') {
            // "$[...]", bash's older spelling of "$((...))".
            if (const auto end = bracket_end(pos_ + 1))
                return keep_arithmetic(word, std::string(text_.substr(pos_ + 2, *end - pos_ - 3)), *end,
                                       in_double_quotes);
        }
        if (next == '{') return read_braced_parameter(word, in_double_quotes);
        if (!in_double_quotes && (next == '\'' || next == '"')) {
            // $'...' (escapes) and $"..." (translation): the value is not taken literally.
            word.expands = true;
            word.spelled = true;
            ++pos_;
            if (next == '"') {
                ++pos_;
                return read_double_quoted(word);
            }
            const auto close = ansi_c_quote_end(text_, pos_);
            if (!close) return core::fail("an unterminated quote");
            word.quoted = true;
            word.value += ansi_c_value(text_.substr(pos_ + 1, *close - pos_ - 2));
            pos_ = *close;
            return {};
        }
        if (is_name_start(next)) {
            std::size_t end = pos_ + 1;
            while (end < text_.size() && is_name_char(text_[end])) ++end;
            word.expands = true;
            note_parameter(word, text_.substr(pos_ + 1, end - pos_ - 1), end - pos_, in_double_quotes);
            word.value += text_.substr(pos_, end - pos_);
            pos_ = end;
            return {};
        }
        if (std::isdigit(static_cast<unsigned char>(next))) {
            // A positional parameter: one digit ("$10" is "$1" and a "0").
            word.expands = true;
            note_parameter(word, text_.substr(pos_ + 1, 1), 2, in_double_quotes);
            word.value += text_.substr(pos_, 2);
            pos_ += 2;
            return {};
        }
        if (next != '\0' && std::string_view("@*#?$!-").find(next) != std::string_view::npos) {
            word.expands = true;
            word.opaque = true;
            word.value += text_.substr(pos_, 2);
            pos_ += 2;
            return {};
        }
        word.value += '$';
        ++pos_;
        return {};
    }

    // At "${": a parameter in one of the forms Parameter names, or opaque. A
    // substitution inside refuses the read; so do quotes, except when reading
    // leniently, where quotes are skipped as bash skips them and the bodies of
    // substitutions, wherever they stand, are kept to be read.
    core::Result<void> read_braced_parameter(ShellWord& word, bool in_double_quotes) {
        std::size_t depth = 0;
        // A "$" just before that no backslash quotes: it makes "${" and "$'".
        bool after_dollar = true;
        for (std::size_t i = pos_ + 1; i < text_.size(); ++i) {
            if (!pass_.reached(i)) return core::fail(kCutShort);
            const char c = text_[i];
            const bool dollar_before = std::exchange(after_dollar, false);
            if (opens_substitution(i)) {
                const auto end = lenient_ ? keep_body(i, in_double_quotes) : std::nullopt;
                if (!end) return core::fail("command substitution");
                if (auto arithmetic = arithmetic_text(i, end))
                    word.maybe_arithmetic.push_back(std::move(*arithmetic));
                i = *end - 1;
            } else if (c == '\\') {
                if (!lenient_) return core::fail("a quoted parameter expansion");
                ++i;
            } else if (c == '\'') {
                if (!lenient_) return core::fail("a quoted parameter expansion");
                // In $'...' a backslash escapes the quote too.
                const auto close = dollar_before ? ansi_c_quote_end(text_, i) : single_quoted_end(text_, i);
                if (!close) break;
                i = *close - 1;
            } else if (c == '"') {
                if (!lenient_) return core::fail("a quoted parameter expansion");
                const auto close = double_quoted_end(i);
                if (!close) break;
                i = *close - 1;
            } else if (c == '{' && dollar_before) {
                ++depth;  // only a "${" nests: its first "}" closes an expansion
            } else if (c == '$') {
                after_dollar = !dollar_before;  // "$$" is a parameter of its own
            } else if (c == '}' && --depth == 0) {
                word.expands = true;
                if (auto parameter =
                        read_parameter(text_.substr(pos_ + 2, i - pos_ - 2), in_double_quotes, budget_)) {
                    parameter->at = word.value.size();
                    parameter->size = i + 1 - pos_;
                    parameter->quoted = in_double_quotes;
                    word.parameters.push_back(std::move(*parameter));
                } else {
                    word.opaque = true;
                    for (auto& part : arithmetic_parts(text_.substr(pos_ + 2, i - pos_ - 2)))
                        word.maybe_arithmetic.emplace_back(part);
                }
                word.value += text_.substr(pos_, i + 1 - pos_);
                pos_ = i + 1;
                return {};
            }
        }
        return core::fail("an unterminated parameter expansion");
    }

    // The arithmetic expansion at pos_ that ends at `end`: a part of the word
    // whose value bash evaluates, with what it assigns.
    core::Result<void> keep_arithmetic(ShellWord& word, std::string text, std::size_t end,
                                       bool in_double_quotes) {
        word.expands = true;
        word.parameters.push_back({.at = word.value.size(),
                                   .size = end - pos_,
                                   .quoted = in_double_quotes,
                                   .form = "((",
                                   .word = text});
        word.arithmetic.push_back(std::move(text));
        word.value += text_.substr(pos_, end - pos_);
        pos_ = end;
        return {};
    }

    // The text of the arithmetic expansion "$((...))" at `at` that ends at `end`; none for a substitution.
    std::optional<std::string> arithmetic_text(std::size_t at, std::optional<std::size_t> end) const {
        if (!end || *end < at + 5 || text_.substr(at, 3) != "$((" || text_.substr(*end - 2, 2) != "))")
            return std::nullopt;
        return std::string(text_.substr(at + 3, *end - at - 5));
    }

    // One past the "]" that closes the "[" at `open`, brackets nested inside.
    std::optional<std::size_t> bracket_end(std::size_t open) {
        int depth = 0;
        for (std::size_t i = open; i < text_.size(); ++i) {
            if (!pass_.reached(i)) return std::nullopt;
            if (text_[i] == '[') ++depth;
            if (text_[i] == ']' && --depth == 0) return i + 1;
        }
        return std::nullopt;
    }

    bool opens_substitution(std::size_t at) const {
        return text_[at] == '`' || (text_[at] == '$' && at + 1 < text_.size() && text_[at + 1] == '(');
    }

    // Keeps the body of the substitution opening at `at` to be read; one past its end.
    std::optional<std::size_t> keep_body(std::size_t at, bool in_double_quotes) {
        const auto end =
            text_[at] == '`' ? backquote_end(text_, at, &pass_) : substitution_end(text_, at + 1, &pass_);
        if (end) keep_body_until(at, *end, in_double_quotes);
        return end;
    }

    void keep_body_until(std::size_t at, std::size_t end, bool in_double_quotes) {
        const bool backquoted = text_[at] == '`';
        const std::size_t body = at + (backquoted ? 1 : 2);
        add_body(text_.substr(body, end - 1 - body), !backquoted        ? BodyForm::AsRead
                                                     : in_double_quotes ? BodyForm::BackquotedInDoubleQuotes
                                                                        : BodyForm::Backquoted);
    }

    // One past the double quote that closes the one at `open`, the bodies of
    // the substitutions inside kept; none when it never closes.
    std::optional<std::size_t> double_quoted_end(std::size_t open) {
        for (std::size_t i = open + 1; i < text_.size(); ++i) {
            if (!pass_.reached(i)) return std::nullopt;
            if (text_[i] == '\\') {
                ++i;
            } else if (text_[i] == '"') {
                return i + 1;
            } else if (opens_substitution(i)) {
                const auto end = keep_body(i, true);
                if (!end) return std::nullopt;
                i = *end - 1;
            }
        }
        return std::nullopt;
    }

    // Records a plain parameter about to be appended to the word's value.
    static void note_parameter(ShellWord& word, std::string_view name, std::size_t size, bool quoted) {
        word.parameters.push_back(
            {.name = std::string(name), .at = word.value.size(), .size = size, .quoted = quoted});
    }

    std::string_view text_;
    Substitutions substitutions_;
    bool lenient_;
    ReadingBudget* budget_;
    PaidPass pass_;  // pays for the text read, a stretch at a time within a long word
    std::vector<Body> bodies_;
    std::vector<std::size_t> bodies_of_command_;  // found in the command being read
    struct HereDocument {
        std::string word;
        bool strip_tabs = false;  // "<<-"
        std::size_t body = 0;     // in bodies_
        std::optional<std::size_t> command;  // in commands_, once the command holding it ends
    };
    std::vector<HereDocument> here_documents_;  // whose bodies start after the next new line
    std::size_t pos_ = 0;
    SimpleCommand current_;
    std::optional<int> descriptor_;  // digits just read before "<" or ">"
    std::optional<std::string> descriptor_variable_;  // "{NAME}" just read before "<" or ">"
    std::optional<std::string> coproc_name_;          // the name of the coproc whose first command is next
    std::optional<std::size_t> span_start_;
    std::size_t span_end_ = 0;
    // An operator that needs a command after it ("&&", "|") was the last thing seen.
    bool needs_more_ = false;
    // Reading leniently, the keyword before which the command word is still to
    // come, with words of its own after it: "time" (then its "-p"), "coproc", "function".
    enum class Prefix { None, Time, TimeOption, Coproc, Function };
    Prefix prefix_ = Prefix::None;
    // The role of the next command's words, where a reserved word gave them one.
    CommandRole head_role_ = CommandRole::Simple;
    std::vector<SimpleCommand> commands_;
    ShellBoundsReader bounds_{commands_};  // reading leniently
};

}  // namespace

bool expands_tilde_after(std::string_view written_before) {
    if (written_before.empty()) return true;
    if (!opens_with_assignment(written_before)) return false;
    return written_before.back() == ':' || written_before.find('=') + 1 == written_before.size();
}

std::vector<RedirectionWord> redirection_words(const SimpleCommand& command) {
    std::vector<RedirectionWord> words;
    if (command.redirections.empty() && !command.here_strings) return words;
    std::size_t next_here_string = 0;
    const auto here_strings_before = [&](std::size_t at) {
        for (; command.here_strings && next_here_string < command.here_strings->size() &&
               (*command.here_strings)[next_here_string].after <= at;
             ++next_here_string)
            words.push_back({&(*command.here_strings)[next_here_string].word, nullptr});
    };
    for (std::size_t at = 0; at < command.redirections.size(); ++at) {
        here_strings_before(at);
        words.push_back({&command.redirections[at].target, &command.redirections[at]});
    }
    here_strings_before(command.redirections.size());
    return words;
}

bool Redirection::writes() const {
    if (op == "<") return false;
    if (op == "<&") return false;
    // ">&2", ">&-": a descriptor copy or close; ">&file" writes both streams to the file.
    if (op == ">&")
        return !(target.literal() && !target.value.empty() &&
                 (target.value == "-" || std::ranges::all_of(target.value, [](char c) {
                      return std::isdigit(static_cast<unsigned char>(c));
                  })));
    return true;
}

core::Result<std::vector<SimpleCommand>> split_simple_commands(std::string_view text,
                                                               Substitutions substitutions,
                                                               ReadingBudget* budget) {
    return Splitter(text, substitutions, budget).run();
}

std::vector<SimpleCommand> read_commands_leniently(std::string_view text, ReadingBudget& budget,
                                                   bool maybe_other_text) {
    std::vector<SimpleCommand> commands;
    // Texts still to read, the next on top: each body is read after the
    // commands of the text it is in, before that text's later bodies. A body
    // starts at the command of its text that holds it (or after the one
    // before), before the first when none comes before, or where its text
    // starts when that has no command at all.
    struct Text {
        std::string_view text;
        std::optional<BodyStart> start;  // a body's; none for the line
        bool maybe_other_text = false;   // a here-document's, or in one
    };
    std::vector<Text> texts{{text, std::nullopt, maybe_other_text}};
    // The bodies of backquotes as bash reads them, where that differs from how they are written.
    std::deque<std::string> unescaped;
    bool followed = true;
    while (!texts.empty()) {
        const auto next = texts.back();
        texts.pop_back();
        if (budget.spent()) break;
        Splitter splitter(next.text, Substitutions::Keep, &budget, true);
        auto read = splitter.run();
        // Where bash may read on, what follows is not known. A here-document
        // is read only in case a shell reads it, and may well be other text:
        // neither its words nor its structure end the reading.
        if (!read && !next.maybe_other_text) budget.cut_short(read.error());
        auto read_commands = read ? std::move(*read) : splitter.take_read();
        auto bodies = splitter.take_bodies();
        // Where a text runs no shell of its own, what it keeps apart does not matter.
        followed =
            followed && (next.maybe_other_text || splitter.structure_followed() ||
                         (bodies.empty() && std::ranges::all_of(read_commands, [](const SimpleCommand& c) {
                              return c.shells.starts.empty();
                          })));
        const std::size_t first = commands.size();
        if (next.start && !read_commands.empty()) {
            read_commands.front().shells.body = next.start;
            ++read_commands.back().shells.ends;
        }
        if (commands.empty())
            commands = std::move(read_commands);
        else
            std::ranges::move(read_commands, std::back_inserter(commands));
        for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
            auto start = body->start ? BodyStart{first + *body->start->command, body->start->after}
                         : commands.size() > first ? BodyStart{first}
                                                   : next.start.value_or(BodyStart{.command = std::nullopt});
            std::string_view body_text = body->text;
            const bool backquoted =
                body->form == BodyForm::Backquoted || body->form == BodyForm::BackquotedInDoubleQuotes;
            if (backquoted && body_text.contains('\\')) {
                if (!budget.charge(body_text.size())) break;
                body_text = unescaped.emplace_back(
                    backquote_text(body_text, body->form == BodyForm::BackquotedInDoubleQuotes));
            }
            texts.push_back(
                {body_text, start, next.maybe_other_text || body->form == BodyForm::HereDocument});
        }
    }
    if (!followed) budget.cut_short("compound commands that do not close as they open");
    return commands;
}

}  // namespace engine::terminal::permissions
