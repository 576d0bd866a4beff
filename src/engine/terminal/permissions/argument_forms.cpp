#include "engine/terminal/permissions/argument_forms.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <ranges>

#include "engine/terminal/permissions/awk_program.hpp"
#include "engine/terminal/permissions/command_wrappers.hpp"
#include "engine/terminal/permissions/git_arguments.hpp"
#include "engine/terminal/permissions/option_reading.hpp"
#include "engine/terminal/permissions/option_tables.hpp"
#include "engine/terminal/permissions/path_operands.hpp"
#include "engine/terminal/permissions/shell_names.hpp"

namespace engine::terminal::permissions {
namespace {

using M = ArgumentMatch;

constexpr std::array kForms = std::to_array<ArgumentForm>({
    {"find", M::Option, "-exec"},
    {"find", M::Option, "-execdir"},
    {"find", M::Option, "-ok"},
    {"find", M::Option, "-okdir"},
    {"find", M::Option, "-fprint"},
    {"find", M::Option, "-fprint0"},
    {"find", M::Option, "-fprintf"},
    {"find", M::Option, "-fls"},
    {"xargs", M::Always},
    {"env", M::Option, "-S"},
    {"env", M::Option, "--split-string"},
    {"env", M::ProgramOperand},
    {"awk", M::ScriptText, "system"},
    {"awk", M::AwkProgram},
    {"awk", M::ScriptText, "@load"},
    {"awk", M::Option, "-f"},
    {"awk", M::Option, "--file"},
    {"awk", M::Option, "-E"},
    {"awk", M::Option, "--exec"},
    {"awk", M::Option, "-l"},
    {"awk", M::Option, "--load"},
    {"awk", M::Option, "-i"},
    {"awk", M::Option, "--include"},
    // gawk writes its profile, variables or program text to a file.
    {"awk", M::Option, "-o"},
    {"awk", M::Option, "--pretty-print"},
    {"awk", M::Option, "-d"},
    {"awk", M::Option, "--dump-variables"},
    {"awk", M::Option, "-p"},
    {"awk", M::Option, "--profile"},
    // mawk's -W exec FILE reads the program from a file; gawk's -W stands for any long option.
    {"awk", M::Option, "-W"},
    {"sed", M::Option, "-f"},
    {"sed", M::Option, "--file"},
    {"sed", M::SedScript},
    // A long option that begins another comes first: abbreviations match both.
    {"git", M::Option, "-c"},
    {"git", M::SubcommandOption, "--config", "clone"},
    {"git", M::Option, "--config-env"},
    {"git", M::Option, "--exec"},
    {"git", M::Option, "--exec-path"},
    {"git", M::Option, "--output"},
    {"git", M::Option, "--upload-pack"},
    {"git", M::Option, "--receive-pack"},
    {"git", M::Option, "--template"},
    {"git", M::Option, "--extcmd"},
    {"git", M::SubcommandOption, "-u", "clone"},
    {"git", M::SubcommandOption, "-u", "fetch"},
    {"git", M::SubcommandOption, "-u", "pull"},
    {"git", M::SubcommandOption, "-u", "ls-remote"},
    {"git", M::SubcommandOption, "-x", "rebase"},
    {"git", M::SubcommandOption, "-x", "difftool"},
    {"git", M::Subcommand, "config"},
    {"git", M::Subcommand, "filter-branch"},
    {"git", M::Subcommand, "submodule foreach"},
    {"git", M::Subcommand, "bisect run"},
    {"git", M::SubcommandOption, "-O", "grep"},
    {"git", M::SubcommandOption, "--open-files-in-pager", "grep"},
    // Registers the repository in the user's configuration and the system's timers.
    {"git", M::Subcommand, "maintenance"},
    {"rg", M::Option, "--pre"},
    {"fd", M::Option, "-x"},
    {"fd", M::Option, "-X"},
    {"fd", M::Option, "--exec"},
    {"fd", M::Option, "--exec-batch"},
    {"tar", M::Option, "--to-command"},
    {"tar", M::Option, "--use-compress-program"},
    {"tar", M::Option, "--checkpoint-action"},
    {"tar", M::Option, "--info-script"},
    {"tar", M::Option, "--new-volume-script"},
    {"tar", M::Option, "--rsh-command"},
    {"tar", M::Option, "--rmt-command"},
    {"tar", M::Option, "-I"},
    {"tar", M::Option, "-F"},
    // Lines of a name list that start with "-" are read as options.
    {"tar", M::Option, "-T"},
    {"tar", M::Option, "--files-from"},
    {"less", M::Option, "-k"},
    {"less", M::Option, "--lesskey-file"},
    {"less", M::Option, "--lesskey-src"},
    {"less", M::Option, "--lesskey-content"},
    {"sort", M::Option, "--compress-program"},
    {"zip", M::Option, "-TT"},
    {"zip", M::Option, "--unzip-command"},
    {"printf", M::Option, "-v"},
    {"rsync", M::Option, "-e"},
    {"rsync", M::Option, "--rsh"},
    {"rsync", M::Option, "--rsync-path"},
    {"install", M::Option, "--strip-program"},
    {"split", M::Option, "--filter"},
    {"sqlite3", M::SqliteCommands},
});

// Other names the same programs go by.
constexpr auto kFormAliases = std::to_array<std::pair<std::string_view, std::string_view>>(
    {{"gawk", "awk"}, {"mawk", "awk"}, {"nawk", "awk"}, {"fdfind", "fd"}, {"vim.basic", "vim"}, {"vim.tiny", "vim"}});

// Default entries that run whatever they are given, and can read and send
// anything while they do, which the kernel's boundary does not hold.
constexpr auto kAlwaysAsk = std::to_array<std::string_view>(
    {// shells and interpreters
     "bash", "sh", "zsh", "powershell", "node", "python", "python3",
     // package and build runners
     "bun", "npm", "npx", "yarn", "pnpm", "pip", "pip3", "cargo", "rustc", "go", "make", "cmake",
     // coding agents
     "claude", "codex", "aider", "copilot"});

// Programs the user may allow, which the gate cannot follow when nothing
// confines them.
constexpr auto kAskUnconfined = std::to_array<std::string_view>(
    {// shells and interpreters
     "dash", "ksh", "rbash", "perl", "tclsh", "wish",
     // programs that start the program they are given, or a shell: debuggers
     // and tracers, terminals, remote shells, namespaces
     "gdb", "strace", "valgrind", "script", "run-parts", "watch", "tmux", "ssh", "scp", "unshare", "nsenter",
     "setarch", "ld.so",
     // editors, whose commands (from options or their input) run programs and write files
     "vi", "vim", "view", "vimdiff", "ex", "ed"});

// `set` and `unset` too: options such as -k, or an unset PATH, change how later words resolve.
constexpr std::array<std::string_view, 28> kEvalLike = {
    ".",        "alias", "builtin", "command", "compgen", "complete", "declare",
    "enable",   "eval",  "exec",    "export",  "fc",      "getopts",  "hash",
    "let",      "local", "mapfile", "popd",    "pushd",   "read",     "readarray",
    "readonly", "set",   "shopt",   "source",  "trap",    "typeset",  "unset"};

std::string_view canonical(std::string_view program) {
    for (auto [alias, name] : kFormAliases)
        if (alias == program) return name;
    return program;
}

// The program is one of the names; a version suffix counts as the same program ("python3.11").
template <std::size_t N>
bool named_among(const std::array<std::string_view, N>& names, std::string_view program) {
    program = canonical(program);
    return std::ranges::any_of(names, [&](std::string_view name) {
        if (!program.starts_with(name)) return false;
        return std::ranges::all_of(program.substr(name.size()), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        });
    });
}

// A long option the program has by this very name ("--file" of tar,
// "--checkpoint"), which is then no abbreviation of a longer one.
bool exact_long_option(std::string_view program, std::string_view name) {
    if (long_option_named(program, name) == name) return true;
    if (std::ranges::any_of(kForms, [&](const ArgumentForm& f) { return f.program == program && f.text == name; }))
        return true;
    const auto values = std::ranges::find(value_options(), program, &ValueOptions::program);
    if (values == value_options().end()) return false;
    return std::ranges::any_of(std::views::split(values->options, ' '), [&](auto option) {
        return std::string_view(option.begin(), option.end()) == name;
    });
}

bool option_matches(std::string_view program, std::string_view word, std::string_view option) {
    if (word == option) return true;
    if (option.starts_with("--")) {
        // Long option parsers take any abbreviation ("--upload-p=x"), where the program takes them.
        const auto name = word.substr(0, word.find('='));
        const auto* table = option_table(program);
        return name == option ||
               ((!table || table->abbreviates) && name.size() > 2 && name.starts_with("--") &&
                option.starts_with(name) && !exact_long_option(program, name));
    }
    // find's primaries are whole words ("-execdir" is not "-exec" with "dir").
    if (program == "find") return false;
    // "-ofile", "-TTcommand": a single-dash option with its value attached.
    return word.size() > option.size() && word.starts_with(option) && !word.starts_with("--");
}

bool is_single_letter(std::string_view option) { return option.size() == 2 && option[0] == '-' && option[1] != '-'; }

// How a program reads its short option clusters ("-vS", "-avze"): after a
// letter that takes a value the rest of the word is that value; an old-style
// first word ("tar cIf prog ...") is a cluster whose values come from the
// following words. Programs without a rule take no clusters.
struct ClusterRule {
    std::string_view program;
    std::string_view value_letters;
    bool old_style_first_word = false;
};

constexpr std::array kClusterRules = std::to_array<ClusterRule>({
    {"awk", "fvFWeEilLdDop"},
    {"tar", "bCfFgHIKLNTVX", true},
    {"less", "bhjkoOpPtTxyzD#"},
    {"env", "uCS"},
    // -i takes its suffix attached.
    {"sed", "efli"},
    {"fd", "dEetjScoCxX"},
    {"rsync", "eBMTf@"},
    {"printf", "v"},
});

// The letter stands in a cluster of the word as the rule reads it; without
// value letters, anywhere in it.
bool letter_in_word(std::string_view word, char letter, std::string_view value_letters) {
    if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
    for (std::size_t j = 1; j < word.size(); ++j) {
        if (word[j] == letter) return true;
        if (value_letters.find(word[j]) != std::string_view::npos) return false;
    }
    return false;
}

bool letter_in_cluster(std::string_view program, const std::vector<ShellWord>& args, char letter) {
    const auto rule = std::ranges::find(kClusterRules, program, &ClusterRule::program);
    if (rule == kClusterRules.end()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i].value;
        if (i == 0 && rule->old_style_first_word && !word.starts_with('-')) {
            if (word.find(letter) != std::string_view::npos) return true;
            continue;
        }
        if (letter_in_word(word, letter, rule->value_letters)) return true;
    }
    return false;
}

// git's subcommand: the first operand after its global options (some take the next word).
std::optional<std::size_t> git_subcommand(const std::vector<ShellWord>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& word = args[i].value;
        if (git_option_takes_word(word)) {
            ++i;
            continue;
        }
        if (!word.starts_with('-')) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> first_operand(std::string_view program, const std::vector<ShellWord>& args) {
    if (program == "git") return git_subcommand(args);
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!args[i].value.starts_with('-')) return i;
    return std::nullopt;
}

// env runs a program when an operand is not NAME=value.
bool env_runs_program(const std::vector<ShellWord>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& word = args[i].value;
        if (word == "--") return i + 1 < args.size() && args[i + 1].value.find('=') == std::string::npos;
        if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") {
            ++i;
            continue;
        }
        if (word.starts_with('-') && word.size() > 1) continue;
        if (word.find('=') == std::string::npos || word.starts_with('=')) return true;
    }
    return false;
}

// Reads a sed script far enough to see its commands and the flags of its
// substitutions. True when it runs commands (e) or writes files (w, W), or when
// it cannot be read.
class SedScriptReader {
public:
    explicit SedScriptReader(std::string_view script) : s_(script) {}

    bool runs_or_writes() {
        while (true) {
            skip(" \t\n;");
            if (end()) return false;
            if (!address()) return true;
            skip(" \t");
            if (peek() == '!') {
                ++i_;
                skip(" \t");
            }
            if (end()) return true;
            const char c = s_[i_++];
            switch (c) {
                case '{':
                case '}':
                case '=':
                case 'd':
                case 'D':
                case 'g':
                case 'G':
                case 'h':
                case 'H':
                case 'n':
                case 'N':
                case 'p':
                case 'P':
                case 'x':
                case 'z':
                case 'F':
                    break;
                case ':':
                case 'b':
                case 't':
                case 'T':
                    label();
                    break;
                case '#':
                case 'a':
                case 'i':
                case 'c':
                case 'r':
                case 'R':
                    to_line_end();
                    break;
                case 'l':
                case 'L':
                case 'q':
                case 'Q':
                case 'v':
                    to_separator();
                    break;
                case 'e':
                case 'w':
                case 'W':
                    return true;
                case 's':
                    if (!substitution()) return true;
                    break;
                case 'y':
                    if (!delimited(2, 0)) return true;
                    break;
                default:
                    return true;
            }
        }
    }

private:
    bool end() const { return i_ >= s_.size(); }
    char peek() const { return end() ? '\0' : s_[i_]; }
    void skip(std::string_view chars) {
        while (!end() && chars.find(s_[i_]) != std::string_view::npos) ++i_;
    }
    void to_line_end() {
        while (!end() && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
    }
    // A label ends at a blank or a ";" (and, read cautiously, at a "}").
    void label() {
        skip(" \t");
        while (!end() && std::string_view(" \t\n;}").find(s_[i_]) == std::string_view::npos) ++i_;
    }
    void to_separator() {
        while (!end() && s_[i_] != '\n' && s_[i_] != ';' && s_[i_] != '}') ++i_;
    }

    // Reads `parts` texts ended by the delimiter that follows the command
    // letter; the first `regexes` of them are regular expressions, where a
    // bracket expression may hold the delimiter ("s/[/]/x/").
    bool delimited(int parts, int regexes) {
        if (end() || s_[i_] == '\n' || s_[i_] == '\\') return false;
        const char delimiter = s_[i_++];
        for (int part = 0; part < parts; ++part) {
            while (!end() && s_[i_] != delimiter) {
                if (part < regexes && s_[i_] == '[') {
                    if (!bracket_expression()) return false;
                    continue;
                }
                i_ += s_[i_] == '\\' ? 2 : 1;
            }
            if (end()) return false;
            ++i_;
        }
        return true;
    }

    // "[...]": a "]" first (after "^") belongs to it, a backslash escapes
    // nothing, and "[:alpha:]", "[.x.]", "[=x=]" sit inside.
    bool bracket_expression() {
        ++i_;
        if (peek() == '^') ++i_;
        if (peek() == ']') ++i_;
        while (!end()) {
            const char c = s_[i_];
            if (c == ']') {
                ++i_;
                return true;
            }
            if (c == '[' && i_ + 1 < s_.size() &&
                std::string_view(".:=").find(s_[i_ + 1]) != std::string_view::npos) {
                const auto close = s_.find(std::string{s_[i_ + 1], ']'}, i_ + 2);
                if (close == std::string_view::npos) return false;
                i_ = close + 2;
                continue;
            }
            ++i_;
        }
        return false;
    }

    bool substitution() {
        if (!delimited(2, 1)) return false;
        while (!end() && std::isalnum(static_cast<unsigned char>(s_[i_]))) {
            if (s_[i_] == 'e' || s_[i_] == 'w') return false;
            ++i_;
        }
        return true;
    }

    bool one_address() {
        if (peek() == '$') {
            ++i_;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '+' || peek() == '~') {
            ++i_;
            while (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '~') ++i_;
            return true;
        }
        if (peek() == '/' || peek() == '\\') {
            if (peek() == '\\') ++i_;
            if (!delimited(1, 1)) return false;
            while (peek() == 'I' || peek() == 'M') ++i_;
            return true;
        }
        return true;  // no address
    }

    bool address() {
        if (!one_address()) return false;
        if (peek() == ',') {
            ++i_;
            skip(" \t");
            return one_address();
        }
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

bool long_option_prefix(std::string_view name, std::string_view option) {
    return name.size() > 2 && option.starts_with(name);
}

// Reads sed's arguments as its option parser does: the script is every
// -e/--expression value joined by line breaks (in any spelling: "-ne SCRIPT",
// "-eSCRIPT", "--expr=SCRIPT"), else the first operand. True when that script
// runs commands or writes files, or when a script comes from a file (-f in any
// spelling), which cannot be read here.
bool sed_runs_or_writes(const std::vector<ShellWord>& args) {
    std::optional<std::string> expressions;
    std::optional<std::string_view> first_operand;
    auto add_expression = [&](std::optional<std::string_view> script) {
        if (!script) return;
        expressions = expressions ? *expressions + "\n" + std::string(*script) : std::string(*script);
    };
    bool operands_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i].value;
        auto next = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i].value;
        };
        if (operands_only || word == "-" || !word.starts_with('-')) {
            if (!first_operand) first_operand = word;
        } else if (word == "--") {
            operands_only = true;
        } else if (word.starts_with("--")) {
            const auto eq = word.find('=');
            const auto name = word.substr(0, eq);
            auto value = [&] { return eq == std::string_view::npos ? next() : std::optional(word.substr(eq + 1)); };
            if (long_option_prefix(name, "--file")) return true;
            if (long_option_prefix(name, "--expression"))
                add_expression(value());
            else if (long_option_prefix(name, "--line-length"))
                value();
        } else {
            for (std::size_t j = 1; j < word.size(); ++j) {
                const char letter = word[j];
                if (letter == 'f') return true;
                if (letter == 'i') break;  // the rest of the word is its suffix
                if (letter == 'e' || letter == 'l') {
                    auto value = j + 1 < word.size() ? std::optional(word.substr(j + 1)) : next();
                    if (letter == 'e') add_expression(value);
                    break;
                }
            }
        }
    }
    if (expressions) return SedScriptReader(*expressions).runs_or_writes();
    return first_operand && SedScriptReader(*first_operand).runs_or_writes();
}

// sqlite3's options are single words with one dash or two; these take the next word.
constexpr auto kSqliteValueOptions =
    std::to_array<std::string_view>({"separator", "nullvalue", "newline", "vfs", "maxsize", "mmap", "heap"});
// Options that give it commands, or make it read or write an archive of files.
constexpr auto kSqliteCommandOptions = std::to_array<std::string_view>({"cmd", "init", "archive", "ar"});
// SQL that writes files, runs an editor or loads code, or opens other databases.
constexpr auto kSqliteWords = std::to_array<std::string_view>({"writefile", "edit", "load_extension", "attach", "vacuum"});

// SQL's words stand alone: "edit" is no word of "credits".
bool holds_word(std::string_view text, std::string_view word) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const auto after = at + word.size();
        if ((at == 0 || !is_name_char(text[at - 1])) && (after == text.size() || !is_name_char(text[after])))
            return true;
    }
    return false;
}

// The first operand is the database; the others are commands, a dot-command
// when it starts with ".".
bool sqlite_runs_or_writes(const std::vector<ShellWord>& args) {
    bool database = false;
    bool commands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i].value;
        if (word.size() > 1 && word.starts_with('-')) {
            const auto name = word.substr(std::min(word.find_first_not_of('-'), word.size()));
            if (name.starts_with('A') || std::ranges::find(kSqliteCommandOptions, name) != kSqliteCommandOptions.end())
                return true;
            if (std::ranges::find(kSqliteValueOptions, name) != kSqliteValueOptions.end()) ++i;
            continue;
        }
        if (!database) {
            database = true;
            continue;
        }
        commands = true;
        const auto text = word.substr(std::min(word.find_first_not_of(" \t\n"), word.size()));
        if (text.starts_with('.')) return true;
        std::string lower(word);
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::ranges::any_of(kSqliteWords, [&](std::string_view w) { return holds_word(lower, w); }))
            return true;
    }
    return !commands;
}

// The awk program: every -e/--source text, else the first operand. Every
// argument, when the options cannot be followed.
bool awk_redirects(const std::vector<ShellWord>& args) {
    std::vector<std::string_view> programs;
    std::optional<std::string_view> first_operand;
    for (std::size_t i = 0; i < args.size() && !first_operand; ++i) {
        const std::string_view word = args[i].value;
        auto value = [&](std::size_t from) -> std::optional<std::string_view> {
            if (from < word.size()) return word.substr(from);
            if (i + 1 < args.size()) return std::string_view(args[++i].value);
            return std::nullopt;
        };
        if (word == "--") {
            if (i + 1 < args.size()) first_operand = args[i + 1].value;
        } else if (!word.starts_with('-') || word == "-") {
            first_operand = word;
        } else if (word.starts_with("-e") || word.starts_with("-v") || word.starts_with("-F")) {
            auto text = value(2);
            if (text && word.starts_with("-e")) programs.push_back(*text);
        } else if (word.starts_with("--")) {
            const auto eq = word.find('=');
            const auto name = word.substr(0, eq);
            const bool valued = long_option_prefix(name, "--source") ||
                                long_option_prefix(name, "--assign") ||
                                long_option_prefix(name, "--field-separator");
            if (!valued) continue;
            auto text =
                eq == std::string_view::npos ? value(word.size()) : std::optional(word.substr(eq + 1));
            if (text && long_option_prefix(name, "--source")) programs.push_back(*text);
        } else {
            // A cluster the gate does not follow: read every word as a program.
            return std::ranges::any_of(args,
                                       [](const ShellWord& w) { return awk_program_redirects(w.value); });
        }
    }
    if (programs.empty() && first_operand) programs.push_back(*first_operand);
    return std::ranges::any_of(programs, awk_program_redirects);
}

bool form_applies(const ArgumentForm& form, std::string_view program, const std::vector<ShellWord>& args) {
    auto any_word = [&](auto&& test) {
        return std::ranges::any_of(args, [&](const ShellWord& w) { return test(std::string_view(w.value)); });
    };
    switch (form.match) {
        case M::Always:
            return true;
        case M::Option:
            return any_word([&](std::string_view w) { return option_matches(program, w, form.text); }) ||
                   (is_single_letter(form.text) && letter_in_cluster(program, args, form.text[1]));
        case M::ScriptText:
            return any_word([&](std::string_view w) { return w.find(form.text) != std::string_view::npos; });
        case M::ProgramOperand:
            return env_runs_program(args);
        case M::SedScript:
            return sed_runs_or_writes(args);
        case M::AwkProgram:
            return awk_redirects(args);
        case M::SqliteCommands:
            return sqlite_runs_or_writes(args);
        case M::SubcommandOption: {
            auto sub = first_operand(program, args);
            if (!sub || args[*sub].value != form.scope) return false;
            // git's subcommands read clusters ("-qu prog").
            return std::any_of(args.begin() + static_cast<std::ptrdiff_t>(*sub) + 1, args.end(), [&](const ShellWord& w) {
                return option_matches(program, w.value, form.text) ||
                       (is_single_letter(form.text) && letter_in_word(w.value, form.text[1], {}));
            });
        }
        case M::Subcommand: {
            auto sub = first_operand(program, args);
            if (!sub) return false;
            const auto space = form.text.find(' ');
            if (args[*sub].value != form.text.substr(0, space)) return false;
            if (space == std::string_view::npos) return true;
            const auto second = form.text.substr(space + 1);
            return std::any_of(args.begin() + static_cast<std::ptrdiff_t>(*sub) + 1, args.end(),
                               [&](const ShellWord& w) { return w.value == second; });
        }
    }
    return false;
}

std::string describe(const ArgumentForm& form) {
    std::string text(form.program);
    if (!form.scope.empty()) text += " " + std::string(form.scope);
    if (!form.text.empty()) text += " " + std::string(form.text);
    if (form.match == M::ProgramOperand) text += " with a program";
    if (form.match == M::SedScript) text += " with e, w or W, or a script file";
    if (form.match == M::AwkProgram)
        text += " with an output redirection or a pipe, or a program it cannot read";
    if (form.match == M::SqliteCommands) text += " with commands that run programs or write files, or from its input";
    return text;
}

}  // namespace

std::span<const ArgumentForm> argument_forms() { return kForms; }

bool always_asks(std::string_view program) { return named_among(kAlwaysAsk, program); }

bool asks_unconfined(std::string_view program) { return named_among(kAskUnconfined, program); }

bool is_eval_like_builtin(std::string_view name) {
    return std::ranges::find(kEvalLike, name) != kEvalLike.end();
}

bool has_argument_forms(std::string_view program) {
    const auto name = canonical(program);
    return std::ranges::any_of(kForms, [&](const ArgumentForm& f) { return f.program == name; });
}

std::optional<std::string> serves_or_reaches_credentials(const std::vector<std::optional<std::string>>& words) {
    const auto texts = words_or_unknown(words);
    const auto program_at = see_through_wrappers(texts).program_at;
    if (program_at >= texts.size()) return std::nullopt;
    // The programs git runs for these, started by their own names.
    const auto program = program_name(texts[program_at]);
    if (program.starts_with("git-daemon") || program.starts_with("git-credential"))
        return program + " serves repositories or reaches the user's stored credentials";
    if (program != "git") return std::nullopt;
    std::vector<WordValue> args;
    for (std::size_t i = program_at + 1; i < texts.size(); ++i) {
        if (texts[i] == kUnknownWord) return "an argument of git that expands";
        args.push_back({texts[i]});
    }
    const auto sub = git_subcommand(args);
    if (!sub) return std::nullopt;
    const std::string& name = args[*sub].text;
    if (name == "daemon") return "git daemon serves repositories to whoever connects";
    if (name.starts_with("credential")) return "git " + name + " reaches the user's stored credentials";
    return std::nullopt;
}

std::optional<std::string> asking_argument(std::string_view program,
                                           const std::vector<ShellWord>& arguments) {
    const auto name = canonical(program);
    for (const auto& form : kForms)
        if (form.program == name && form_applies(form, name, arguments)) return describe(form);
    return std::nullopt;
}

}  // namespace engine::terminal::permissions
