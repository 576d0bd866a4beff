#include "engine/terminal/permissions/unconfined_admission.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <set>

#include "core/result.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/permissions/option_reading.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"
#include "engine/terminal/permissions/word_paths.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

// Each has no option or operand that writes, changes a time or mode, or
// starts a program, beyond those its table leaves out and the rules below.
// git comes this far only as `git --version` or `git version`: any other git
// asks before its repository is read (command_judge.hpp).
constexpr auto kReadingPrograms = std::to_array<std::string_view>(
    {"pwd",      "ls",   "dir",  "cat",   "head",    "tail",   "wc",     "stat", "cut",   "tr",       "diff",
     "cmp",      "grep", "echo", "which", "whereis", "type",   "locate", "cal",  "uname", "whoami",   "id",
     "printenv", "df",   "du",   "free",  "ps",      "uptime", "ping",   "host", "dig",   "nslookup", "date",
     "hostname", "sort", "uniq", "find",  "sed",     "tree",   "git",    "cd"});

// The programs whose operands may be patterns: they only read what they name.
constexpr auto kPatternOperands =
    std::to_array<std::string_view>({"ls", "cat", "head", "tail", "wc", "grep"});

// find's primaries that run programs, delete or write files.
constexpr auto kFindActions = std::to_array<std::string_view>(
    {"-exec", "-execdir", "-ok", "-okdir", "-delete", "-fprint", "-fprint0", "-fprintf", "-fls"});

constexpr auto kPlainJoins = std::to_array<std::string_view>({"&&", "||", ";", "\n", "|", ""});

// More names than this in a folder a pattern is matched in: it asks.
constexpr std::size_t kMaxFolderNames = 10000;

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

bool inside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// A pattern the user wrote is not among the default entries' patterns.
bool is_default_pattern(const std::string& pattern) {
    static const auto defaults = [] {
        std::set<std::string, std::less<>> patterns;
        for (const auto& entry : TerminalPermissions::default_allowlist())
            patterns.insert(core::utf8::to_lower(entry.pattern));
        return patterns;
    }();
    return defaults.contains(core::utf8::to_lower(std::string(core::utf8::trim(pattern))));
}

enum class WordKind { Literal, Pattern, Expands };

// A "~" bash expands (expands_tilde_after) other than a leading "~" or "~/",
// the known home folder.
bool tilde_expands(std::string_view raw, std::size_t at) {
    if (at == 0) return !(raw.size() == 1 || raw[1] == '/');
    return expands_tilde_after(raw.substr(0, at));
}

// How bash takes the word as written: literal after quote removal, with an
// unquoted pattern or brace in it, or expanding in any other way (a "$" or
// "`" outside single quotes, a "~" that expands other than a leading "~" or "~/").
WordKind kind_of(std::string_view raw) {
    bool pattern = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
        } else if (c == '\'') {
            i = raw.find('\'', i + 1);
            if (i == std::string_view::npos) return WordKind::Expands;
        } else if (c == '"') {
            for (++i; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '\\')
                    ++i;
                else if (raw[i] == '$' || raw[i] == '`')
                    return WordKind::Expands;
            }
        } else if (c == '$' || c == '`') {
            return WordKind::Expands;
        } else if (c == '~' && tilde_expands(raw, i)) {
            return WordKind::Expands;
        } else if (std::string_view("*?[{}").find(c) != std::string_view::npos) {
            pattern = true;
        }
    }
    return pattern ? WordKind::Pattern : WordKind::Literal;
}

// bash opens a redirection's path as a network socket, not a file, when it
// is written (quotes removed) as "/dev/tcp/HOST/PORT" or "/dev/udp/HOST/PORT";
// it matches the text as given, not the file it names.
bool opens_a_socket(std::string_view path) {
    return std::ranges::any_of(
        std::array<std::string_view, 2>{"/dev/tcp/", "/dev/udp/"}, [&](std::string_view prefix) {
            return path.starts_with(prefix) && path.substr(prefix.size()).contains('/');
        });
}

bool plain_redirection(const Redirection& redirection, WordKind target) {
    if (target != WordKind::Literal) return false;
    const auto descriptor = redirection.descriptor;
    const std::string& value = redirection.target.value;
    if (redirection.op == "<") return (!descriptor || *descriptor == 0) && !opens_a_socket(value);
    if (redirection.op == ">")
        return (!descriptor || *descriptor == 1 || *descriptor == 2) && value == "/dev/null";
    if (redirection.op == ">&") return descriptor == 2 && value == "1";
    return false;
}

// A sed script of lines printed by address only: "1,5p", "$p", "/x/p",
// "3~2!p". A regular expression holding brackets or escapes, whose end is not
// plain to see, does not count.
bool sed_prints_only(std::string_view script) {
    std::size_t i = 0;
    const auto at = [&](std::string_view set) {
        return i < script.size() && set.find(script[i]) != std::string_view::npos;
    };
    const auto skip = [&](std::string_view set) {
        while (at(set)) ++i;
    };
    const auto digits = [&] {
        const std::size_t from = i;
        skip("0123456789");
        return i > from;
    };
    // An address, when one is there; false when it is one the rule does not read.
    const auto address = [&] {
        if (at("$")) {
            ++i;
        } else if (at("/")) {
            const auto close = script.find('/', i + 1);
            if (close == std::string_view::npos) return false;
            if (script.substr(i + 1, close - i - 1).find_first_of("[\\\n") != std::string_view::npos)
                return false;
            i = close + 1;
        } else if (digits() && at("~")) {
            ++i;
            return digits();
        }
        return true;
    };
    while (true) {
        skip(" \t\n;");
        if (i == script.size()) return true;
        if (!address()) return false;
        if (at(",")) {
            ++i;
            if (at("+~")) {
                ++i;
                if (!digits()) return false;
            } else if (!address()) {
                return false;
            }
        }
        skip(" \t");
        if (at("!")) ++i;
        skip(" \t");
        if (!at("p")) return false;
        ++i;
        skip(" \t");
        if (i < script.size() && !at(";\n")) return false;
    }
}

// sed runs unasked with -n and print commands only.
std::optional<std::string> sed_question(const std::vector<ShellWord>& args) {
    constexpr auto kPlainLong =
        std::to_array<std::string_view>({"--regexp-extended", "--separate", "--null-data", "--unbuffered",
                                         "--posix", "--sandbox", "--debug"});
    bool quiet = false;
    bool operands_only = false;
    std::vector<std::string_view> scripts;
    std::optional<std::string_view> first_operand;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i].value;
        if (operands_only || word == "-" || !word.starts_with('-')) {
            if (!first_operand) first_operand = word;
        } else if (word == "--") {
            operands_only = true;
        } else if (word == "--quiet" || word == "--silent") {
            quiet = true;
        } else if (word.starts_with("--expression=")) {
            scripts.push_back(word.substr(word.find('=') + 1));
        } else if (word == "--expression" && i + 1 < args.size()) {
            scripts.push_back(args[++i].value);
        } else if (word.starts_with("--")) {
            if (!among(kPlainLong, word))
                return "sed " + std::string(word) + ": an option of sed other than -n, -e and the plain ones";
        } else {
            for (std::size_t j = 1; j < word.size(); ++j) {
                if (word[j] == 'n') {
                    quiet = true;
                } else if (word[j] == 'e') {
                    if (j + 1 < word.size())
                        scripts.push_back(word.substr(j + 1));
                    else if (i + 1 < args.size())
                        scripts.push_back(args[++i].value);
                    break;
                } else if (std::string_view("Ersuz").find(word[j]) == std::string_view::npos) {
                    return "sed " + std::string(word) +
                           ": an option of sed other than -n, -e and the plain ones";
                }
            }
        }
    }
    if (scripts.empty() && first_operand) scripts.push_back(*first_operand);
    if (!quiet || scripts.empty()) return std::string("sed without -n");
    if (!std::ranges::all_of(scripts, sed_prints_only))
        return std::string("a sed script with commands other than printing lines");
    return std::nullopt;
}

// What the program's own rules say of its arguments (after its option table).
std::optional<std::string> program_question(std::string_view program, const std::vector<ShellWord>& args) {
    if (program == "sed") return sed_question(args);
    if (program == "find") {
        for (const auto& arg : args)
            if (among(kFindActions, arg.value))
                return "find " + arg.value + " runs programs or changes files";
        return std::nullopt;
    }
    if (program == "cd") {
        if (args.size() != 1 || args.front().value.starts_with('-'))
            return std::string("cd other than into one folder");
        return std::nullopt;
    }
    const bool counted = program == "uniq" || program == "date" || program == "hostname";
    if (!counted) return std::nullopt;
    const auto operands = read_operands(program, args);
    if (!operands) return std::string(program) + " with arguments the gate does not read";
    if (program == "uniq" && operands->size() > 1)
        return std::string("uniq with more than one operand (the second is written)");
    // date's only operand that does not set the clock is its format.
    if (program == "date" &&
        !std::ranges::all_of(*operands, [](const std::string& o) { return o.starts_with('+'); }))
        return std::string("date with an operand that sets the clock");
    if (program == "hostname" && !operands->empty())
        return std::string("hostname with an operand (it sets the name)");
    return std::nullopt;
}

class Admission {
public:
    Admission(std::string_view text, const JudgeContext& context, ReadingBudget& budget)
        : text_(text), context_(context), budget_(budget) {
        if (context.workspace) workspace_ = physical_path(*context.workspace, &budget);
    }

    // `users_entry`: only an entry the user wrote allows the command.
    std::optional<std::string> question(const SimpleCommand& command, bool users_entry) {
        const auto asks = [&](const std::string& why) {
            return fmt::format("{}: {}, and nothing confines it", command.text, why);
        };
        if (!among(kPlainJoins, command.separator))
            return asks("a join other than \"&&\", \"||\", \";\" or \"|\"");
        if (!command.assignments.empty()) return asks("a variable assignment");
        if (command.words.empty()) return asks("a redirection without a command");
        for (const auto& redirection : command.redirections)
            if (!plain_redirection(redirection, kind_of(raw(redirection.target))))
                return asks("a redirection other than reading a file, writing to /dev/null or 2>&1");
        for (const auto& word : command.words)
            if (kind_of(raw(word)) == WordKind::Expands)
                return asks("a word that expands: " + std::string(raw(word)));

        const ShellWord& first = command.words.front();
        if (kind_of(raw(first)) != WordKind::Literal) return asks("a command word that is a pattern");
        if (first.tilde || first.value.find('/') != std::string::npos)
            return asks("a command word spelled as a path");
        const std::string& program = first.value;
        if (!is_shell_builtin(program))
            if (auto reason = outside_program(program)) return asks(*reason);

        std::vector<ShellWord> args;
        for (auto word = command.words.begin() + 1; word != command.words.end(); ++word) {
            if (kind_of(raw(*word)) == WordKind::Literal) {
                args.push_back(*word);
                continue;
            }
            if (!among(kPatternOperands, program))
                return asks("a pattern or brace outside the operands of ls, cat, head, tail, wc and grep");
            auto expanded = expansions(raw(*word));
            if (!expanded) return asks(expanded.error() + ": " + std::string(raw(*word)));
            for (auto& value : *expanded) args.push_back(ShellWord{.value = std::move(value)});
        }
        if (auto reason = unread_option(program, args)) return *reason;
        if (program == "cd") moved_ = true;
        // The user's own entry lets its program run as its plain words say.
        if (users_entry) return std::nullopt;
        if (!among(kReadingPrograms, program)) return asks(program + " is not one of the reading programs");
        if (auto reason = program_question(program, args)) return asks(*reason);
        return std::nullopt;
    }

private:
    std::string_view raw(const ShellWord& word) const {
        return text_.substr(word.start, word.end - word.start);
    }

    // A bare name must lead to a program outside the workspace.
    std::optional<std::string> outside_program(const std::string& name) const {
        const auto found = find_on_search_path(name, context_.search_path);
        if (!found) return name + " is not found on the search path";
        const auto file = physical_path(*found, &budget_);
        if (!file) return "the file of " + name + " cannot be resolved";
        if (workspace_ && inside(*file, *workspace_))
            return name + " runs a program inside the workspace folder";
        return std::nullopt;
    }

    // The words an unquoted pattern or brace word may become, for its options
    // to be judged: each brace alternative as written, and where one starts
    // with a pattern character, every name of the folder that starts with "-"
    // followed by the rest of it (as many as match or more).
    core::Result<std::vector<std::string>> expansions(std::string_view raw) const {
        if (raw.find_first_of("'\"\\") != std::string_view::npos)
            return core::fail("a pattern with quoted parts");
        const auto alternatives = brace_alternatives(std::string(raw), context_.home, &budget_);
        if (!alternatives) return core::fail("a pattern whose words the gate cannot know");
        std::vector<std::string> words;
        for (const auto& alternative : *alternatives) {
            if (alternative.find('{') != std::string::npos && alternative.find("..") != std::string::npos)
                return core::fail("a brace sequence");
            words.push_back(alternative);
            if (alternative.empty() ||
                std::string_view("*?[").find(alternative.front()) == std::string_view::npos)
                continue;
            if (moved_) return core::fail("a pattern after a change of folder");
            const auto rest = alternative.substr(std::min(alternative.find('/'), alternative.size()));
            auto dashed = dashed_names();
            if (!dashed) return core::fail(dashed.error());
            for (const auto& name : *dashed) words.push_back(name + rest);
        }
        return words;
    }

    // The names in the start folder that start with "-"; "--" would end the options.
    core::Result<std::vector<std::string>> dashed_names() const {
        std::vector<std::string> names;
        std::error_code error;
        std::size_t seen = 0;
        for (fs::directory_iterator it(context_.start_dir, error), end; !error && it != end;
             it.increment(error)) {
            const auto name = it->path().filename().string();
            if (++seen > kMaxFolderNames || !budget_.charge_lookup(name.size()))
                return core::fail("a pattern in a folder with more names than the line may cost");
            if (name == "--") return core::fail("a pattern that may match \"--\"");
            if (name.starts_with('-')) names.push_back(name);
        }
        return names;
    }

    std::string_view text_;
    const JudgeContext& context_;
    ReadingBudget& budget_;
    std::optional<fs::path> workspace_;
    bool moved_ = false;  // an earlier `cd` of the line
};

}  // namespace

std::optional<std::string> unconfined_question(std::string_view text,
                                               const std::vector<SimpleCommand>& commands,
                                               const std::vector<std::string>& patterns,
                                               const JudgeContext& context, ReadingBudget& budget) {
    if (!budget.charge(text.size())) return "the line costs more to judge than its length allows";
    Admission admission(text, context, budget);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const bool users_entry = i < patterns.size() && !is_default_pattern(patterns[i]);
        if (auto reason = admission.question(commands[i], users_entry)) return reason;
    }
    return std::nullopt;
}

const std::vector<std::string_view>& reading_programs() {
    static const std::vector<std::string_view> programs(kReadingPrograms.begin(), kReadingPrograms.end());
    return programs;
}

}  // namespace engine::terminal::permissions
