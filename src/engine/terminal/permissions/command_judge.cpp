#include "engine/terminal/permissions/command_judge.hpp"

#include <fmt/format.h>
#include <glob.h>

#include <algorithm>

#include "core/utf8.hpp"
#include "engine/terminal/permissions/argument_forms.hpp"
#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/permissions/first_word.hpp"
#include "engine/terminal/permissions/git_configuration.hpp"
#include "engine/terminal/permissions/path_operands.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using Kind = Verdict::Kind;

// More matches than this for one pattern are not looked at one by one: it asks.
constexpr std::size_t kMaxPatternMatches = 10000;
// Brace groups multiply what a pattern means; beyond this many it asks unexpanded.
constexpr std::size_t kMaxPatternBraces = 4;
// Each `cd` may double the folders a line may be in; beyond this many it asks.
constexpr std::size_t kMaxFolders = 64;

// Why one simple command asks, or none when it may run.
struct Judgement {
    std::optional<std::string> asks;
    CommandTarget target;
    std::optional<std::string> pattern;  // the allowlist entry that allowed it
};

fs::path canonical_or_lexical(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

bool inside(const fs::path& path, const fs::path& folder) {
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// git's own folder: what is written there decides what git runs.
bool in_git_folder(const fs::path& relative) {
    return std::ranges::any_of(relative, [](const fs::path& part) { return core::utf8::to_lower(part.string()) == ".git"; });
}

bool has_glob_characters(std::string_view text) { return text.find_first_of("*?[{") != std::string_view::npos; }

// git's options before its subcommand that choose the repository.
std::vector<std::string> repository_options(const std::vector<WordValue>& args) {
    std::vector<std::string> options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i].text;
        if ((word == "-C" || word == "--git-dir" || word == "--work-tree") && i + 1 < args.size()) {
            options.push_back(word);
            options.push_back(args[++i].text);
        } else if (word.starts_with("--git-dir=") || word.starts_with("--work-tree=") || word == "--bare") {
            options.push_back(word);
        } else if (word == "-c" || word == "--namespace" || word == "--config-env") {
            ++i;
        } else if (!word.starts_with('-')) {
            break;
        }
    }
    return options;
}

class Judge {
public:
    Judge(const TerminalPermissions& policy, const JudgeContext& context, const ShellValues& values)
        : policy_(policy), context_(context), values_(values), folders_{context.start_dir} {
        if (context.workspace) workspace_ = canonical_or_lexical(*context.workspace);
    }

    Judgement judge(const SimpleCommand& command) {
        Judgement j;
        if (!command.assignments.empty()) return asks(j, "a variable assignment");
        if (command.words.empty()) return asks(j, "a redirection without a command");
        auto word = values_.literal_value_of(command.words.front());
        if (!word) return asks(j, "a command word that expands");
        j.target.word = *word;
        const std::string program = fs::path(*word).filename().string();

        if (word->find('/') == std::string::npos && is_shell_builtin(*word)) {
            if (is_eval_like_builtin(*word)) return asks(j, "the builtin " + *word);
            j.target.is_bare_name = true;
        } else if (auto reason = resolve(j.target); reason) {
            return asks(j, *reason);
        }
        if (always_asks(program)) return asks(j, program + " runs other programs");

        const std::vector<ShellWord> words(command.words.begin() + 1, command.words.end());
        if (auto reason = judge_arguments(program, words)) return asks(j, *reason);
        if (*word == "cd") {
            if (auto reason = follow_cd(words)) return asks(j, *reason);
        }
        for (const auto& redirection : command.redirections)
            if (auto reason = judge_redirection(redirection)) return asks(j, *reason);
        take_effects();

        if (policy_.security_mode == TerminalSecurityMode::AskAll) return asks(j, "every command asks");
        for (const auto& entry : policy_.allowlist)
            if (pattern_matches(entry.pattern, j.target)) {
                j.pattern = entry.pattern;
                return j;
            }
        j.asks = "not in the allowlist";
        return j;
    }

private:
    static Judgement& asks(Judgement& j, std::string reason) {
        j.asks = std::move(reason);
        return j;
    }

    // Every folder the path may mean, given the folders a `cd` may have moved to.
    std::vector<fs::path> candidates(const std::string& value, const std::vector<fs::path>& folders) const {
        if (value.starts_with('/')) return {fs::path(value)};
        std::vector<fs::path> paths;
        for (const auto& folder : folders) paths.push_back(folder / value);
        return paths;
    }

    // Finds the file the word runs; a reason to ask when that depends on the folder.
    std::optional<std::string> resolve(CommandTarget& target) const {
        const std::string& word = target.word;
        if (word.find('/') == std::string::npos) {
            target.resolved_path = find_on_search_path(word, context_.search_path);
            target.is_bare_name = true;
            return std::nullopt;
        }
        const auto paths = candidates(word, folders_);
        const auto name = fs::path(word).filename().string();
        const auto bare = find_on_search_path(name, context_.search_path);
        target.resolved_path = paths.front().lexically_normal().string();
        target.is_bare_name = bare.has_value();
        for (const auto& path : paths)
            target.is_bare_name = target.is_bare_name && same_file(path.string(), *bare);
        if (paths.size() > 1 && !std::ranges::all_of(paths, [&](const fs::path& p) {
                return same_file(p.string(), paths.front().string());
            }))
            return "a relative command path after a change of folder";
        return std::nullopt;
    }

    // The argument forms that run programs, the paths the program changes, and git's configuration.
    std::optional<std::string> judge_arguments(const std::string& program, const std::vector<ShellWord>& words) {
        const bool has_forms = has_argument_forms(program);
        if (!has_forms && !changes_paths(program)) return std::nullopt;
        std::vector<WordValue> args;
        std::vector<ShellWord> resolved;
        for (const auto& word : words) {
            auto value = values_.value_of(word);
            if (!value || (has_forms && value->globs)) return "an argument of " + program + " that expands";
            resolved.push_back(ShellWord{.value = value->text, .globs = value->globs});
            args.push_back(std::move(*value));
        }
        if (has_forms)
            if (auto form = asking_argument(program, resolved)) return *form;
        const auto changes = changed_paths(program, args);
        if (changes.asks) return changes.asks;
        for (const auto& change : changes.paths) {
            if (auto reason = judge_change(change.path, change.base)) return reason;
            if (changes.brings_files) {
                const auto folders = change.base ? candidates(*change.base, folders_) : folders_;
                for (const auto& path : candidates(change.path.text, folders))
                    pending_.brought.push_back(canonical_or_lexical(path));
            }
        }
        pending_.writes = pending_.writes || changes.writes;
        if (program == "git")
            if (auto reason = judge_git(args)) return reason;
        return std::nullopt;
    }

    // What an allowed command leaves for the later ones of the line to meet.
    void take_effects() {
        wrote_ = wrote_ || pending_.writes;
        brought_.insert(brought_.end(), pending_.brought.begin(), pending_.brought.end());
        pending_ = {};
    }

    // git in a folder outside the workspace, after an earlier write of the line
    // (it may have been a repository's configuration), or in a repository whose
    // configuration runs programs.
    std::optional<std::string> judge_git(const std::vector<WordValue>& args) const {
        if (!brought_.empty()) return "git after a command that brings in files";
        if (wrote_) return "git after a command that writes files";
        const auto git = find_on_search_path("git", context_.search_path);
        if (!git) return std::nullopt;
        const auto options = repository_options(args);
        for (const auto& folder : folders_) {
            if (auto reason = judge_path(folder)) return "git run from " + folder.string() + " (" + *reason + ")";
            std::error_code error;
            if (!fs::is_directory(folder, error))
                return "git in a folder that does not exist yet: " + folder.string();
            auto key = repository_key_that_asks(*git, folder, options, context_.environment);
            if (!key) return "git in a repository whose configuration cannot be read (" + key.error() + ")";
            if (*key) return "the repository configuration sets " + **key;
        }
        return std::nullopt;
    }

    // A `cd` adds its target to the folders later relative paths may mean.
    std::optional<std::string> follow_cd(const std::vector<ShellWord>& args) {
        const ShellWord* target = nullptr;
        for (const auto& arg : args) {
            if (!arg.quoted &&
                (arg.value == "-L" || arg.value == "-P" || arg.value == "-e" || arg.value == "-@"))
                continue;
            target = &arg;
            break;
        }
        if (!target) {
            if (!context_.home) return "cd to an unknown home folder";
            folders_.emplace_back(*context_.home);
            if (folders_.size() > kMaxFolders) return "too many changes of folder to follow";
            return std::nullopt;
        }
        auto value = values_.literal_value_of(*target);
        if (!value || *value == "-") return "a cd target that expands";
        std::vector<fs::path> moved;
        for (const auto& path : candidates(*value, folders_)) moved.push_back(path.lexically_normal());
        folders_.insert(folders_.end(), moved.begin(), moved.end());
        if (folders_.size() > kMaxFolders) return "too many changes of folder to follow";
        return std::nullopt;
    }

    std::optional<std::string> judge_redirection(const Redirection& redirection) {
        if (!redirection.writes()) return std::nullopt;
        auto value = values_.value_of(redirection.target);
        if (!value) return "a redirection target that expands";
        if (value->text == "/dev/null" && !value->globs) return std::nullopt;
        auto reason = judge_change(*value, std::nullopt);
        pending_.writes = pending_.writes || !reason;
        return reason;
    }

    // A path the command writes, moves, deletes, creates or extracts into.
    std::optional<std::string> judge_change(const WordValue& path, const std::optional<std::string>& base) const {
        const auto folders = base ? candidates(*base, folders_) : folders_;
        for (const auto& candidate : candidates(path.text, folders)) {
            auto reason = path.globs ? judge_pattern(candidate) : judge_path(candidate);
            if (reason) return *reason + ": " + path.text;
        }
        return std::nullopt;
    }

    std::optional<std::string> judge_path(const fs::path& path) const {
        const auto resolved = canonical_or_lexical(path);
        if (!workspace_ || !inside(resolved, *workspace_)) return "a change outside the workspace folder";
        if (in_git_folder(resolved.lexically_relative(*workspace_))) return "a change inside a .git folder";
        if (!brought_.empty()) {
            // The path is resolved now, but the files brought in may hold links it would go through.
            std::error_code error;
            if (!fs::exists(fs::symlink_status(path, error)))
                return "a change to a path that did not exist yet, after a command that brings in files";
            if (std::ranges::any_of(brought_, [&](const fs::path& root) { return inside(resolved, root); }))
                return "a change among files an earlier command brought in";
        }
        return std::nullopt;
    }

    // Whatever the pattern may match: the folder it starts from, and every file it matches now.
    std::optional<std::string> judge_pattern(const fs::path& pattern) const {
        fs::path fixed;
        bool in_pattern = false;
        for (const auto& part : pattern) {
            in_pattern = in_pattern || has_glob_characters(part.string());
            if (in_pattern && part.string().find("..") != std::string::npos)
                return "a pattern that may reach outside the workspace folder";
            if (!in_pattern) fixed /= part;
        }
        if (auto reason = judge_path(fixed)) return reason;
        if (std::ranges::count(pattern.string(), '{') > static_cast<std::ptrdiff_t>(kMaxPatternBraces))
            return "a pattern with too many brace groups";
        glob_t found{};
        const int status = ::glob(pattern.c_str(), GLOB_BRACE | GLOB_NOSORT, nullptr, &found);
        std::optional<std::string> reason;
        if (status == 0 && found.gl_pathc > kMaxPatternMatches) reason = "a pattern with too many matches";
        for (std::size_t i = 0; status == 0 && !reason && i < found.gl_pathc; ++i)
            reason = judge_path(found.gl_pathv[i]);
        ::globfree(&found);
        return reason;
    }

    const TerminalPermissions& policy_;
    const JudgeContext& context_;
    const ShellValues& values_;
    std::optional<fs::path> workspace_;
    // The folders the next command may run in.
    std::vector<fs::path> folders_;
    // What the earlier commands of the line did: whether they wrote anything,
    // and the paths (resolved) where they copied, moved, extracted, linked or
    // checked out files.
    struct Effects {
        bool writes = false;
        std::vector<fs::path> brought;
    };
    Effects pending_;  // of the command being judged, taken once all of it may run
    bool wrote_ = false;
    std::vector<fs::path> brought_;
};

}  // namespace

Verdict judge_command(const TerminalPermissions& policy, std::string_view text, const JudgeContext& context) {
    const ShellValues values(context.environment, context.home);
    Verdict verdict;
    auto commands = split_simple_commands(text);
    // The command a line is named by: its first, or the one after a leading `cd` joined by "&&" or ";".
    const SimpleCommand* named = commands && !commands->empty() ? &commands->front() : nullptr;
    if (named && commands->size() > 1 && !named->words.empty() && named->words.front().value == "cd" &&
        (named->separator == "&&" || named->separator == ";"))
        named = &(*commands)[1];
    verdict.executable = named ? named->text : first_word(text);
    verdict.program = named && !named->words.empty() ? named->words.front().value : first_word(text);

    if (auto blocked = policy.blocked_program(text, values)) {
        verdict.kind = Kind::Blocked;
        verdict.program = std::move(*blocked);
        verdict.message = fmt::format("Command '{}' is blocked for safety reasons", verdict.program);
        return verdict;
    }
    auto refuse = [&](std::string message) {
        verdict.kind = Kind::NotAllowed;
        verdict.message = std::move(message);
        return verdict;
    };
    const auto mode_name = display_name(policy.security_mode);
    if (policy.security_mode == TerminalSecurityMode::Deny)
        return refuse(fmt::format("Command '{}' is not in the allowlist. Security mode: {}", verdict.program,
                                  mode_name));
    // The user chose to let everything run that is not blocked.
    if (policy.security_mode == TerminalSecurityMode::Full ||
        (policy.security_mode != TerminalSecurityMode::AskAll && policy.is_approved(text))) {
        verdict.kind = Kind::Allowed;
        return verdict;
    }

    std::optional<std::string> reason;
    if (!commands) {
        reason = "the gate cannot judge " + commands.error();
        verdict.executable = std::string(core::utf8::trim(text));
    } else if (commands->empty()) {
        reason = "an empty command";
    } else {
        Judge judge(policy, context, values);
        for (const auto& command : *commands) {
            auto judged = judge.judge(command);
            if (&command == named) verdict.resolved_path = judged.target.resolved_path;
            if (judged.asks) {
                reason = std::move(judged.asks);
                verdict.executable = command.text;
                verdict.program = command.words.empty() ? command.text : command.words.front().value;
                verdict.resolved_path = judged.target.resolved_path;
                break;
            }
            if (judged.pattern) verdict.used_patterns.push_back(*judged.pattern);
        }
    }
    if (!reason) {
        verdict.kind = Kind::Allowed;
        return verdict;
    }
    verdict.message = *reason;
    if (policy.security_mode != TerminalSecurityMode::AskAll && policy.ask_mode == AskMode::Off) {
        if (*reason == "not in the allowlist")
            return refuse(fmt::format("Command '{}' is not in the allowlist. Security mode: {}", verdict.program,
                                      mode_name));
        return refuse(fmt::format("Command '{}' needs approval ({}), and asking is off. Security mode: {}",
                                  verdict.program, *reason, mode_name));
    }
    verdict.kind = Kind::NeedsApproval;
    return verdict;
}

}  // namespace engine::terminal::permissions
