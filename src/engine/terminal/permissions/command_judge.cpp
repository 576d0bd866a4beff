#include "engine/terminal/permissions/command_judge.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/utf8.hpp"
#include "engine/terminal/permissions/argument_forms.hpp"
#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using Kind = Verdict::Kind;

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

class Judge {
public:
    Judge(const TerminalPermissions& policy, const JudgeContext& context)
        : policy_(policy), context_(context), folders_{context.start_dir} {
        if (context.workspace) workspace_ = canonical_or_lexical(*context.workspace);
    }

    // The value of a word whose value the gate needs, or none when it cannot know it.
    std::optional<std::string> known_value(const ShellWord& word) const {
        if (!word.literal()) return std::nullopt;
        if (!word.tilde) return word.value;
        if (!context_.home) return std::nullopt;
        return *context_.home + word.value.substr(1);
    }

    // Every folder the path may mean, given the folders a `cd` may have moved to.
    std::vector<fs::path> candidates(const std::string& value) const {
        if (value.starts_with('/')) return {fs::path(value)};
        std::vector<fs::path> paths;
        for (const auto& folder : folders_) paths.push_back(folder / value);
        return paths;
    }

    Judgement judge(const SimpleCommand& command) {
        Judgement j;
        if (!command.assignments.empty()) return asks(j, "a variable assignment");
        if (command.words.empty()) return asks(j, "a redirection without a command");
        const ShellWord& first = command.words.front();
        auto word = known_value(first);
        if (!word) return asks(j, "a command word that expands");
        j.target.word = *word;
        const std::string program = fs::path(*word).filename().string();
        const std::vector<ShellWord> args(command.words.begin() + 1, command.words.end());

        if (word->find('/') == std::string::npos && is_shell_builtin(*word)) {
            if (is_eval_like_builtin(*word)) return asks(j, "the builtin " + *word);
            j.target.is_bare_name = true;
        } else if (auto reason = resolve(j.target); reason) {
            return asks(j, *reason);
        }
        if (always_asks(program)) return asks(j, program + " runs other programs");
        if (has_argument_forms(program)) {
            if (std::ranges::any_of(args, [](const ShellWord& a) { return !a.literal(); }))
                return asks(j, "an argument of " + program + " that expands");
            if (auto form = asking_argument(program, args)) return asks(j, *form);
        }
        if (*word == "cd") {
            if (auto reason = follow_cd(args)) return asks(j, *reason);
        }
        for (const auto& redirection : command.redirections)
            if (auto reason = judge_redirection(redirection)) return asks(j, *reason);

        if (policy_.security_mode == TerminalSecurityMode::Full) return j;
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

    // Finds the file the word runs; a reason to ask when that depends on the folder.
    std::optional<std::string> resolve(CommandTarget& target) const {
        const std::string& word = target.word;
        if (word.find('/') == std::string::npos) {
            target.resolved_path = find_on_search_path(word, context_.search_path);
            target.is_bare_name = true;
            return std::nullopt;
        }
        const auto paths = candidates(word);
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
            return std::nullopt;
        }
        auto value = known_value(*target);
        if (!value || *value == "-") return "a cd target that expands";
        std::vector<fs::path> moved;
        for (const auto& path : candidates(*value)) moved.push_back(path.lexically_normal());
        folders_.insert(folders_.end(), moved.begin(), moved.end());
        return std::nullopt;
    }

    std::optional<std::string> judge_redirection(const Redirection& redirection) const {
        if (!redirection.writes()) return std::nullopt;
        auto value = known_value(redirection.target);
        if (!value) return "a redirection target that expands";
        if (*value == "/dev/null") return std::nullopt;
        for (const auto& path : candidates(*value))
            if (!workspace_ || !inside(canonical_or_lexical(path), *workspace_))
                return "a write outside the workspace folder: " + *value;
        return std::nullopt;
    }

    const TerminalPermissions& policy_;
    const JudgeContext& context_;
    std::optional<fs::path> workspace_;
    // The folders the next command may run in.
    std::vector<fs::path> folders_;
};

std::string first_word(std::string_view text) {
    auto trimmed = core::utf8::trim(text);
    auto end = trimmed.find_first_of(" \t\n");
    return std::string(trimmed.substr(0, end));
}

}  // namespace

Verdict judge_command(const TerminalPermissions& policy, std::string_view text, const JudgeContext& context) {
    Verdict verdict;
    auto commands = split_simple_commands(text);
    verdict.executable = commands && !commands->empty() ? commands->front().text : first_word(text);

    if (policy.is_blocked(text)) {
        verdict.kind = Kind::Blocked;
        verdict.message = fmt::format("Command '{}' is blocked for safety reasons", verdict.executable);
        return verdict;
    }
    auto refuse = [&](std::string message) {
        verdict.kind = Kind::NotAllowed;
        verdict.message = std::move(message);
        return verdict;
    };
    const auto mode_name = display_name(policy.security_mode);
    if (policy.security_mode == TerminalSecurityMode::Deny)
        return refuse(fmt::format("Command '{}' is not in the allowlist. Security mode: {}",
                                  verdict.executable, mode_name));
    if (policy.security_mode != TerminalSecurityMode::AskAll && policy.is_approved(text)) {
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
        Judge judge(policy, context);
        for (const auto& command : *commands) {
            auto judged = judge.judge(command);
            if (&command == &commands->front()) verdict.resolved_path = judged.target.resolved_path;
            if (judged.asks) {
                reason = std::move(judged.asks);
                verdict.executable = command.text;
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
            return refuse(fmt::format("Command '{}' is not in the allowlist. Security mode: {}",
                                      verdict.executable, mode_name));
        return refuse(fmt::format("Command '{}' needs approval ({}), and asking is off. Security mode: {}",
                                  verdict.executable, *reason, mode_name));
    }
    verdict.kind = Kind::NeedsApproval;
    return verdict;
}

}  // namespace engine::terminal::permissions
