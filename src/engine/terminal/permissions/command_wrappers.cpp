#include "engine/terminal/permissions/command_wrappers.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/utf8.hpp"

namespace engine::terminal::permissions {
namespace {

// How a wrapper's own arguments look. Every wrapper stops reading options at its
// first operand, so the program's options stay the program's.
struct WrapperSyntax {
    std::string_view name;
    std::string_view letters_with_value = {};  // "-u root", "-uroot", "-nu root"
    // Long options that take a value ("--user root", "--user=root"), blank-separated.
    std::string_view long_with_value = {};
    int words_before_program = 0;  // a duration, priority, CPU mask or lock file
    bool takes_assignments = false;  // NAME=value words before the program
    char splits_text = '\0';         // the option whose value is a command line to split
    // That value is split into words that stand before the words after it (env -S).
    bool text_is_words = false;
    std::string_view long_splits_text = {};  // its long names, blank-separated
    // That option may stand after the leading words instead of a program ("flock FILE -c 'rm x'").
    bool text_after_words = false;
    // Runs only the command line it is given, never a program named by its
    // words; its options may stand anywhere ("script log -c 'rm x'").
    bool runs_only_text = false;
    // Its operands too are command lines, or a shell's arguments that may be
    // ("su root -c 'rm x'", "sg root 'rm x'"), wherever they stand.
    bool operands_are_text = false;
    // With this option it runs the program its words name ("runuser -u root rm x").
    char program_letter = '\0';
    std::string_view long_program = {};
};

constexpr std::array<WrapperSyntax, 24> kWrappers = {{
    {.name = "env",
     .letters_with_value = "uCS",
     .long_with_value = "unset chdir split-string",
     .takes_assignments = true,
     .splits_text = 'S',
     .text_is_words = true,
     .long_splits_text = "split-string"},
    {.name = "command"},
    {.name = "builtin"},
    {.name = "exec", .letters_with_value = "a"},
    {.name = "nice", .letters_with_value = "n", .long_with_value = "adjustment"},
    {.name = "nohup"},
    {.name = "timeout", .letters_with_value = "ks", .long_with_value = "kill-after signal", .words_before_program = 1},
    {.name = "stdbuf", .letters_with_value = "ioe", .long_with_value = "input output error"},
    {.name = "setsid"},
    {.name = "time", .letters_with_value = "fo", .long_with_value = "format output"},
    {.name = "ionice", .letters_with_value = "cnpPu", .long_with_value = "class classdata pid pgid uid"},
    {.name = "chrt",
     .letters_with_value = "TPD",
     .long_with_value = "sched-runtime sched-period sched-deadline",
     .words_before_program = 1},
    {.name = "taskset", .words_before_program = 1},
    {.name = "xargs",
     .letters_with_value = "adEILnPs",
     .long_with_value = "arg-file delimiter max-args max-procs max-chars process-slot-var"},
    {.name = "busybox"},
    {.name = "sudo",
     .letters_with_value = "aCcDghpRrTtUu",
     .long_with_value = "auth-type close-from login-class chdir group host prompt chroot role type "
                        "command-timeout other-user user",
     .takes_assignments = true},
    {.name = "doas", .letters_with_value = "Cu"},
    {.name = "flock",
     .letters_with_value = "wEc",
     .long_with_value = "timeout wait conflict-exit-code command",
     .words_before_program = 1,
     .splits_text = 'c',
     .long_splits_text = "command",
     .text_after_words = true},
    {.name = "setpriv",
     .long_with_value = "ruid euid rgid egid reuid regid groups inh-caps ambient-caps bounding-set securebits "
                        "pdeathsig selinux-label apparmor-profile landlock-access landlock-rule"},
    {.name = "prlimit", .letters_with_value = "po", .long_with_value = "pid output"},
    {.name = "script",
     .letters_with_value = "IOBTmcEo",
     .long_with_value = "log-in log-out log-io log-timing logging-format command echo output-limit",
     .splits_text = 'c',
     .long_splits_text = "command",
     .runs_only_text = true},
    // su and its twins run a shell as another user or group; runuser with -u
    // runs a program instead.
    {.name = "su",
     .letters_with_value = "cgGsw",
     .long_with_value = "command session-command group supp-group shell whitelist-environment",
     .splits_text = 'c',
     .long_splits_text = "command session-command",
     .runs_only_text = true,
     .operands_are_text = true},
    {.name = "runuser",
     .letters_with_value = "cgGswu",
     .long_with_value = "command session-command group supp-group shell whitelist-environment user",
     .splits_text = 'c',
     .long_splits_text = "command session-command",
     .runs_only_text = true,
     .operands_are_text = true,
     .program_letter = 'u',
     .long_program = "user"},
    {.name = "sg", .letters_with_value = "c", .splits_text = 'c', .runs_only_text = true, .operands_are_text = true},
}};

const WrapperSyntax* wrapper_named(std::string_view name) {
    auto found = std::ranges::find(kWrappers, name, &WrapperSyntax::name);
    return found == kWrappers.end() ? nullptr : &*found;
}

// A long option may be abbreviated to any prefix its program accepts: whether
// it is one of the blank-separated `names`.
bool long_among(std::string_view names, std::string_view name) {
    while (!names.empty()) {
        const auto blank = names.find(' ');
        const auto candidate = names.substr(0, blank);
        if (!name.empty() && candidate.starts_with(name)) return true;
        names = blank == std::string_view::npos ? std::string_view{} : names.substr(blank + 1);
    }
    return false;
}

bool is_assignment(std::string_view word) {
    const auto equals = word.find('=');
    return equals != std::string_view::npos && equals > 0 &&
           std::ranges::all_of(word.substr(0, equals), [](char c) {
               return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// An option word of the wrapper: whether it takes a value, the value when it
// is attached, and whether that value is a command line the wrapper splits.
struct OptionWord {
    bool takes_value = false;
    std::optional<std::string_view> attached;
    bool splits_text = false;
    bool names_program = false;  // it makes the wrapper run the program its words name
};

OptionWord read_option(const WrapperSyntax& syntax, std::string_view word) {
    if (word.starts_with("--")) {
        const auto equals = word.find('=');
        const auto name = word.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
        OptionWord option{.takes_value = long_among(syntax.long_with_value, name),
                          .splits_text = long_among(syntax.long_splits_text, name),
                          .names_program = long_among(syntax.long_program, name)};
        if (equals != std::string_view::npos) option.attached = word.substr(equals + 1);
        return option;
    }
    for (std::size_t k = 1; k < word.size(); ++k) {
        if (syntax.letters_with_value.find(word[k]) == std::string_view::npos) continue;
        OptionWord option{.takes_value = true,
                          .splits_text = word[k] == syntax.splits_text,
                          .names_program = word[k] == syntax.program_letter};
        if (k + 1 < word.size()) option.attached = word.substr(k + 1);
        return option;
    }
    return {};
}

// Reads the option at words[i], and its value when it takes one (moving `i`
// past it); keeps the value when it is a command line. What it read, none for
// an option without a value.
OptionWord take_option(const WrapperSyntax& syntax, const std::vector<std::string>& words, std::size_t& i,
                       std::vector<std::string>& command_texts, ReadingBudget* budget) {
    const auto option = read_option(syntax, words[i]);
    if (!option.takes_value) return {};
    auto value = option.attached;
    if (!value && i + 1 < words.size()) value = words[++i];
    if (!value || !option.splits_text) return option;
    if (!syntax.text_is_words) {
        command_texts.emplace_back(*value);
        return option;
    }
    // The words after it follow the string's; what cannot be split is read as written.
    const std::vector<std::string> after(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    i = words.size();
    auto split = env_split_string(*value, budget);
    auto text = split ? as_command_line(*split, budget) : std::optional<std::string>(*value);
    const auto rest = as_command_line(after, budget);
    if (!text || !rest || (budget && budget->spent())) return option;
    if (!rest->empty()) *text += " " + *rest;
    command_texts.push_back(std::move(*text));
    return option;
}

// The word after the wrapper's options and leading words: its program, or none.
std::optional<std::size_t> program_after(const WrapperSyntax& syntax, const std::vector<std::string>& words,
                                         std::size_t at, Unwrapped& unwrapped, ReadingBudget* budget) {
    auto& command_texts = unwrapped.command_texts;
    bool runs_program = !syntax.runs_only_text;
    std::size_t i = at + 1;
    for (; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "-") continue;  // env's short form of -i, su's of -l
        if (!word.starts_with('-')) {
            if (runs_program) break;
            if (syntax.operands_are_text) command_texts.emplace_back(word);
            continue;
        }
        runs_program = take_option(syntax, words, i, command_texts, budget).names_program || runs_program;
    }
    if (!runs_program) {
        // After "--" every word is an operand.
        if (syntax.operands_are_text)
            for (; i < words.size(); ++i) command_texts.push_back(words[i]);
        return std::nullopt;
    }
    if (syntax.takes_assignments)
        for (; i < words.size() && is_assignment(words[i]); ++i) unwrapped.assignments_at.push_back(i);
    i += static_cast<std::size_t>(syntax.words_before_program);
    if (syntax.text_after_words && i < words.size() && words[i].starts_with('-') &&
        take_option(syntax, words, i, command_texts, budget).splits_text)
        return std::nullopt;
    return i < words.size() ? std::optional(i) : std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> env_split_string(std::string_view text, ReadingBudget* budget) {
    PaidPass pass(budget, 0);
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = '\0';
    auto end_word = [&] {
        if (in_word) words.push_back(std::exchange(word, {}));
        in_word = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!pass.reached(i)) return std::nullopt;
        const char c = text[i];
        if (quote == '\'') {
            // Only "\\" and "\'" are escapes inside single quotes.
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '\'')) {
                word += text[++i];
            } else if (c == '\'') {
                quote = '\0';
            } else {
                word += c;
            }
            continue;
        }
        if (c == '$') return std::nullopt;
        if (c == '\\') {
            if (++i == text.size()) return std::nullopt;
            const char escaped = text[i];
            constexpr std::string_view kFrom = "fnrtv", kTo = "\f\n\r\t\v";
            if (escaped == 'c') break;
            if (escaped == '_') {
                if (quote)
                    word += ' ';
                else
                    end_word();
                continue;
            }
            in_word = true;
            if (const auto at = kFrom.find(escaped); at != std::string_view::npos)
                word += kTo[at];
            else if (std::string_view("\\\"'#$ ").find(escaped) != std::string_view::npos)
                word += escaped;
            else
                return std::nullopt;
            continue;
        }
        if (quote == '"') {
            if (c == '"')
                quote = '\0';
            else
                word += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            end_word();
        } else if (c == '#' && !in_word) {
            break;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quote || !pass.paid_up_to(text.size())) return std::nullopt;
    end_word();
    return words;
}

std::optional<std::string> as_command_line(const std::vector<std::string>& words, ReadingBudget* budget) {
    // Characters bash reads as themselves anywhere in a word, and "~": a
    // word that starts with it is read as the home folder too, which can
    // only make the reading refuse more.
    constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./=:,+-@%~";
    std::string line;
    for (const auto& word : words) {
        if (budget && !budget->charge(word.size() + 1)) return std::nullopt;
        if (!line.empty()) line += ' ';
        if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) {
            line += word;
            continue;
        }
        line += '\'';
        for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

std::string program_name(std::string_view word) {
    const auto slash = word.find_last_of('/');
    return core::utf8::to_lower(slash == std::string_view::npos ? word : word.substr(slash + 1));
}

std::vector<std::string> words_or_unknown(const std::vector<std::optional<std::string>>& words) {
    std::vector<std::string> texts;
    for (const auto& word : words) texts.push_back(word.value_or(kUnknownWord));
    return texts;
}

Unwrapped see_through_wrappers(const std::vector<std::string>& words, ReadingBudget* budget) {
    Unwrapped unwrapped;
    while (unwrapped.program_at < words.size()) {
        const auto* syntax = wrapper_named(program_name(words[unwrapped.program_at]));
        if (!syntax) break;
        auto program = program_after(*syntax, words, unwrapped.program_at, unwrapped, budget);
        if (!program) break;
        unwrapped.wrappers_at.push_back(unwrapped.program_at);
        unwrapped.program_at = *program;
    }
    return unwrapped;
}

}  // namespace engine::terminal::permissions
