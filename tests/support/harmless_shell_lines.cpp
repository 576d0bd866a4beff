/*
 * Writes random bash command lines from a caller-supplied Choose through a recursive LineWriter.
 * It mixes compound commands, here-documents, arithmetic, quoting and substitutions full of
 * parentheses, quotes and reserved words. The writer records each text that a nested shell (bash
 * -c, sh -c, eval, a pipe or here-string into sh, a backquote) would read. bash_reads then checks
 * with bash -n that the line and each recorded text parse. Depth is bounded by kMaxDepth, where
 * commands fall back to simple ones and words to pieces that do not recurse.
 */
#include "support/harmless_shell_lines.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "core/process.hpp"

namespace test_support {
namespace {

// At this depth command() gives only simple commands, and word pieces keep to choices that do not
// recurse, which bounds the recursion.
constexpr int kMaxDepth = 3;

class LineWriter {
public:
    // Holds a reference, so the Choose must outlive the writer, as it does in harmless_shell_line.
    explicit LineWriter(const Choose& choose) : choose_(choose) {}

    // Commands joined by operators, new lines and comments.
    std::string list(int depth) {
        static constexpr std::array<std::string_view, 8> kJoins = {
            "; ", " && ", " || ", " | ", "\n", " & ", " # c ) ( ' esac\n", ";\n"};
        std::string out;
        // Depth 0 gives 1 to 3 commands, depths below kMaxDepth 1 or 2, and kMaxDepth exactly 1.
        const std::size_t count = 1 + pick(depth == 0 ? 3 : depth < kMaxDepth ? 2 : 1);
        for (std::size_t i = 0; i < count; ++i) {
            // A command that already ends in a newline, such as a here-document, gets no join, so
            // no ";" or operator starts the next line.
            if (i > 0 && !out.ends_with('\n')) out += one_of(kJoins);
            out += command(depth);
        }
        return out;
    }

    // The texts the lines written so far give other shells, as those read them.
    std::vector<std::string> take_shell_texts() { return std::move(shell_texts_); }

private:
    // The modulo keeps the result in [0, n) whatever choose_ returns; n is never 0 here.
    std::size_t pick(std::size_t n) { return choose_(n) % n; }

    template <std::size_t N>
    std::string_view one_of(const std::array<std::string_view, N>& choices) {
        return choices[pick(N)];
    }

    // A list right after "$(" or "<(": one that starts with "(" is kept apart
    // from them, or "$((" would open arithmetic.
    std::string inner_list(int depth) {
        auto out = list(depth);
        // For example, "( a )" after "$(" would read as "$(( a ))"; the leading blank gives "$( (
        // a ))".
        return out.starts_with('(') ? " " + out : out;
    }

    // A list that a reserved word or "}" may follow.
    std::string terminated(int depth) {
        auto out = list(depth);
        // Makes sure a separator comes before the following "then", "done", "fi" or "}".
        return out.ends_with('\n') ? out : out + "; ";
    }

    std::string command(int depth) {
        if (depth >= kMaxDepth) return simple(depth);
        const int inner = depth + 1;
        // Out of 20 choices, 4 give a compound command, 3 a simple one and each other kind one.
        switch (pick(20)) {
            case 0:
            case 1:
            case 2:
            case 3:
                return compound(inner);
            case 4:
                return "(( x = " + arithmetic(inner) + " ))";
            case 5:
                return here_document(inner);
            case 6:
                return "for v in a " + word(inner) + "; do " + terminated(inner) + "done";
            case 7:
                return "f() { " + terminated(inner) + "}";
            case 8:
                return function_definition(inner);
            case 9:
                return coproc(inner);
            case 10:
                return "select v in a " + word(inner) + "; do " + terminated(inner) + "done";
            case 11:
                // May give "time -p -- echo a", with the timed command written one level deeper.
                return std::string(pick(2) ? "time -p " : "time ") + (pick(3) == 0 ? "-- " : "") +
                       command(inner);
            case 12:
                return "! " + command(inner);
            case 13:
                return conditional(inner);
            case 14:
                return array(inner);
            case 15:
                return nameref();
            case 16:
                return shell_text(inner);
            default:
                return simple(depth);
        }
    }

    // A compound command: a case, a subshell, a group or an if.
    std::string compound(int depth) {
        switch (pick(4)) {
            case 0:
                return case_command(depth);
            case 1:
                return "( " + list(depth) + " )";
            case 2:
                return "{ " + terminated(depth) + "}";
            default:
                return "if " + terminated(depth) + "then " + terminated(depth) + "else " + terminated(depth) +
                       "fi";
        }
    }

    // "function NAME" with its body, with or without "( )" after the name.
    std::string function_definition(int depth) {
        static constexpr std::array<std::string_view, 4> kHeads = {"function g ", "function g ( ) ",
                                                                   "function g()\n", "g ( ) "};
        std::string out = std::string(one_of(kHeads)) + compound(depth);
        // Half the time the function is called right after its definition.
        return pick(2) ? out + "; g" : out;
    }

    // A coproc of a compound command, named or not, or of a simple command.
    std::string coproc(int depth) {
        switch (pick(3)) {
            case 0:
                return "coproc " + compound(depth);
            case 1:
                return "coproc N " + compound(depth);
            default:
                return "coproc " + simple(depth);
        }
    }

    std::string conditional(int depth) {
        static constexpr std::array<std::string_view, 8> kRegexes = {"^(a|b)$", "(x)",     "((a))",    "\\(",
                                                                     "\"(\"",   "(a)|(b)", "a(b(c))d", "[(]"};
        switch (pick(3)) {
            case 0:
                return "[[ " + word(depth) + " =~ " + std::string(one_of(kRegexes)) + " ]]";
            case 1:
                return "[[ ( a == " + word(depth) + " ) ]]";
            default:
                return "[[ -n " + word(depth) + " && a =~ " + std::string(one_of(kRegexes)) + " ]]";
        }
    }

    // An array assigned, added to or read.
    std::string array(int depth) {
        switch (pick(4)) {
            case 0:
                return "a=( x " + word(depth) + " ')' \"y)\" )";
            case 1:
                return "declare -a b=( 1 " + word(depth) + " ); a+=( $(echo z) )";
            case 2:
                return "a[1]=" + word(depth) + "; echo ${a[@]} ${a[1]} ${#a[@]}";
            default:
                return "echo \"${a[@]:-" + parameter_word(depth) + "}\"";
        }
    }

    // A nameref, declared in any of bash's spellings, then a new shell.
    std::string nameref() {
        static constexpr std::array<std::string_view, 4> kDeclarations = {
            "declare -n r=HOME", "typeset -n r", "declare -n r=x s=r", "local -n r=x"};
        static constexpr std::array<std::string_view, 4> kShells = {"bash -c true", "sh -c 'echo \"$r\"'",
                                                                    "eval 'echo \"$r\"'", "bash -c :"};
        std::string out(one_of(kDeclarations));
        // local works only inside a function, so that spelling is wrapped in f, which is then
        // called.
        if (out.starts_with("local")) out = "f() { " + out + "; " + std::string(one_of(kShells)) + "; }; f";
        return out + "; " + std::string(one_of(kShells)) + "; echo \"$r\"";
    }

    // A list given to another shell as text; the text is kept as that shell reads it.
    std::string shell_text(int depth) {
        std::string text = list(depth);
        const std::string quoted = single_quoted(text);
        const std::size_t form = pick(6);
        // Forms 3 to 5 feed the text on standard input through a here-string, printf '%s\n' or
        // echo, each adding a line end, so the recorded text gets one too; -c and eval take it as
        // is.
        shell_texts_.push_back(form >= 3 ? text + "\n" : text);
        switch (form) {
            case 0:
                return "bash -c " + quoted;
            case 1:
                return "sh -c " + quoted + " sh a";
            case 2:
                return "eval " + quoted;
            case 3:
                return "sh <<< " + quoted;
            case 4:
                return "printf '%s\\n' " + quoted + " | sh";
            default:
                return "echo " + quoted + " | bash";
        }
    }

    static std::string single_quoted(std::string_view text) {
        std::string out = "'";
        // Each ' becomes '\'' (close, escaped quote, reopen): a'b becomes 'a'\''b'.
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    // A list in backquotes, escaped so that bash, taking the escapes out,
    // reads the list as written; in double quotes a double quote is escaped too.
    std::string backquoted(int depth, bool in_double_quotes) {
        std::string text = list(depth);
        std::string out = "`";
        for (char c : text) {
            // Backslashes and backquotes get a backslash; the recorded text keeps the list without
            // these escapes.
            if (c == '\\' || c == '`' || (in_double_quotes && c == '"')) out += '\\';
            out += c;
        }
        shell_texts_.push_back(std::move(text));
        return out + "`";
    }

    std::string simple(int depth) {
        static constexpr std::array<std::string_view, 5> kNames = {"echo", "printf '%s\\n'", "true", ":",
                                                                   "cat"};
        std::string out;
        if (pick(4) == 0) out += "x=" + word(depth) + " ";
        out += one_of(kNames);
        const std::size_t count = pick(4);
        for (std::size_t i = 0; i < count; ++i)
            out += " " + (pick(8) == 0 ? "<(" + inner_list(depth + 1) + ")" : word(depth));
        return out;
    }

    std::string case_command(int depth) {
        static constexpr std::array<std::string_view, 9> kPatterns = {"a",    "b*",     "?",      "[ab]", "*",
                                                                      "'x)'", "\"y)\"", "${x%)}", "\\)"};
        static constexpr std::array<std::string_view, 3> kItemEnds = {";;", ";&", ";;&"};
        // "in" comes on the same line or between newlines.
        std::string out = "case " + word(depth) + (pick(2) ? " in " : "\nin\n");
        const std::size_t items = 1 + pick(3);
        for (std::size_t i = 0; i < items; ++i) {
            if (pick(3) == 0) out += "(";
            out += one_of(kPatterns);
            // An alternative pattern, sometimes the word esac itself.
            if (pick(3) == 0) out += std::string("|") + (pick(2) ? "esac" : std::string(one_of(kPatterns)));
            out += pick(2) ? ") " : ")\n";
            if (pick(4) != 0) out += list(depth);
            const bool last = i + 1 == items;
            // Every arm but the last gets one of the three terminators; the last gets one half the
            // time.
            if (!last || pick(2)) {
                if (!out.ends_with('\n')) out += pick(2) ? " " : "\n";
                out += one_of(kItemEnds);
                out += pick(2) ? " " : "\n";
            } else if (!out.ends_with('\n')) {
                // An arm ending in a blank (its ") " with no list) is closed with a newline rather
                // than "; ".
                out += pick(2) && !out.ends_with(' ') ? "; " : "\n";
            }
        }
        return out + "esac";
    }

    std::string here_document(int depth) {
        static constexpr std::array<std::string_view, 10> kBodyLines = {
            ")", "(", "case a in a) x", "# )", "esac", "$(echo a)", "${x%)}", "'", "\"", "text ;; )"};
        static constexpr std::array<std::string_view, 4> kOperators = {"<<E", "<<'E'", "<<-E", "<< \"E\""};
        const auto op = one_of(kOperators);
        std::string out = "cat " + std::string(op);
        if (pick(3) == 0) out += " | cat";
        out += "\n";
        const std::size_t lines = pick(3);
        for (std::size_t i = 0; i < lines; ++i)
            out += (op == "<<-E" ? "\t" : "") + std::string(one_of(kBodyLines)) + "\n";
        (void)depth;
        return out + (op == "<<-E" ? "\tE\n" : "E\n");
    }

    std::string arithmetic(int depth) {
        static constexpr std::array<std::string_view, 6> kPlain = {"1 + 2",           "(1 + 2) * 3", "x << 2",
                                                                   "x > 1 ? 1 : (2)", "16#ff",       "((1))"};
        switch (pick(4)) {
            case 0:
                return "${#x} + (1)";
            case 1:
                // At kMaxDepth no command substitution is written.
                return depth < kMaxDepth ? "$(echo 1) + 2" : "3";
            default:
                return std::string(one_of(kPlain));
        }
    }

    // A word of one to three pieces.
    std::string word(int depth) {
        std::string out;
        const std::size_t count = 1 + pick(3);
        for (std::size_t i = 0; i < count; ++i) out += piece(depth);
        return out;
    }

    std::string piece(int depth) {
        static constexpr std::array<std::string_view, 6> kPlain = {"a", "b1", "x.y", "d/e", "{a,b}", "z="};
        static constexpr std::array<std::string_view, 8> kSingleQuoted = {"')'",  "'('",  "'a)b'",   "'}'",
                                                                          "'#)'", "';;'", "'esac)'", "'\"'"};
        static constexpr std::array<std::string_view, 6> kEscaped = {"\\)", "\\(", "\\#",
                                                                     "\\;", "\\'", "\\\""};
        static constexpr std::array<std::string_view, 5> kSpecial = {"$x", "$1", "$#", "$?", "$$"};
        static constexpr std::array<std::string_view, 3> kAnsiC = {"$'a\\')b'", "$'\\x41'", "$')'"};
        const bool deeper = depth < kMaxDepth;
        // At kMaxDepth only cases 0 to 5 can come, and case 4 then always gives the fixed "`echo
        // a`".
        switch (pick(deeper ? 12 : 6)) {
            case 0:
                return std::string(one_of(kSingleQuoted));
            case 1:
                return std::string(one_of(kEscaped));
            case 2:
                return std::string(one_of(kSpecial));
            case 3:
                return std::string(one_of(kAnsiC));
            case 4:
                return deeper && pick(2) ? backquoted(depth + 1, false) : "`echo a`";
            case 5:
                return std::string(one_of(kPlain));
            case 6:
            case 7:
                return parameter(depth + 1);
            case 8:
                return substitution(depth + 1);
            case 9:
                return "$((" + arithmetic(depth + 1) + "))";
            default:
                return double_quoted(depth + 1);
        }
    }

    std::string substitution(int depth) {
        switch (pick(4)) {
            case 0:
                return "$( " + list(depth) + " )";
            case 1:
                return "$(\n" + list(depth) + "\n)";
            default:
                return "$(" + inner_list(depth) + ")";
        }
    }

    std::string double_quoted(int depth) {
        static constexpr std::array<std::string_view, 6> kText = {")", "(", "'", "#", "}", " esac) "};
        std::string out = "\"";
        const std::size_t count = 1 + pick(3);
        for (std::size_t i = 0; i < count; ++i) {
            // At kMaxDepth only literal text goes inside the quotes.
            switch (depth < kMaxDepth ? pick(5) : 0) {
                case 0:
                    out += one_of(kText);
                    break;
                case 1:
                    out += "$x";
                    break;
                case 2:
                    out += parameter(depth + 1);
                    break;
                case 3:
                    out += substitution(depth + 1);
                    break;
                default:
                    out += depth < kMaxDepth && pick(2) ? backquoted(depth + 1, true) : "`echo a`";
                    break;
            }
        }
        return out + "\"";
    }

    // "${x}" with one of the operators and a word holding parentheses, quotes and substitutions.
    std::string parameter(int depth) {
        static constexpr std::array<std::string_view, 22> kOperators = {
            ":-", "-", ":=", "=",  ":+", "+", ":?", "?", "%",  "%%",  "#",
            "##", "/", "//", "/#", "/%", "^", "^^", ",", ",,", ":1:", "@"};
        switch (pick(8)) {
            case 0:
                return "${x}";
            case 1:
                return "${#x}";
            case 2:
                return "${!x}";
            default:
                break;
        }
        const auto op = one_of(kOperators);
        // These two operators take no word after them, so they get fixed forms.
        if (op == "@") return "${x@Q}";
        if (op == ":1:") return "${x:1:2}";
        std::string out = "${x" + std::string(op) + parameter_word(depth);
        // The "/" operators take a replacement after a second "/", as in "${x//a/b}".
        if (op.starts_with('/')) out += "/" + parameter_word(depth);
        return out + "}";
    }

    std::string parameter_word(int depth) {
        static constexpr std::array<std::string_view, 13> kText = {
            ")", "(", "a)", "(b", "#)", "%", "{", ";", " ", "'}'", "~", "$'\\')'", "$HOME"};
        std::string out;
        // Zero to two parts, so the word may be empty, as in "${x:-}".
        const std::size_t count = pick(3);
        for (std::size_t i = 0; i < count; ++i) {
            switch (depth < kMaxDepth ? pick(6) : 0) {
                case 0:
                case 1:
                    out += one_of(kText);
                    break;
                case 2:
                    out += "\")\"";
                    break;
                case 3:
                    out += parameter(depth + 1);
                    break;
                case 4:
                    out += substitution(depth + 1);
                    break;
                default:
                    out += "$x";
                    break;
            }
        }
        return out;
    }

    const Choose& choose_;
    std::vector<std::string> shell_texts_;
};

}  // namespace

ShellLine harmless_shell_line(const Choose& choose) {
    LineWriter writer(choose);
    // The nested texts are taken only after the whole line is written, since writing it is what
    // records them.
    auto line = writer.list(0);
    return {std::move(line), writer.take_shell_texts()};
}

bool bash_reads(const ShellLine& line) {
    // bash -n may report an error and still exit with 0 ("conditional binary
    // operator expected"); a warning alone (a here-document that the text's
    // end closes) leaves the text read.
    auto reads = [](const std::string& text) {
        const auto checked =
            core::process::run({"bash", "-n", "-c", text}, {.timeout = std::chrono::seconds(10)});
        if (!checked || !checked->success()) return false;
        std::string_view said = checked->stderr_text;
        // Each line that bash wrote on standard error must hold ": warning: ", or the text counts
        // as not read.
        for (auto end = said.find('\n'); !said.empty(); end = said.find('\n')) {
            if (said.substr(0, end).find(": warning: ") == std::string_view::npos) return false;
            said.remove_prefix(std::min(said.size(), end + 1));
        }
        return true;
    };
    // The line and each recorded nested text must all read.
    return reads(line.line) && std::ranges::all_of(line.shell_texts, reads);
}

bool refusal_allowed_for_a_line_bash_reads(std::string_view message) {
    // The two refusals a line that bash reads may still get: the gate's reading costing too much
    // for the line's length, or too many possible folders after a `cd` that may fail.
    return message.ends_with("(reading it costs more than its length allows)") ||
           message.ends_with("(more folders than the reading follows after changes of folder that may fail)");
}

}  // namespace test_support
