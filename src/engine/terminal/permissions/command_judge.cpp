#include "engine/terminal/permissions/command_judge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <utility>

#include "core/utf8.hpp"
#include "engine/terminal/permissions/argument_forms.hpp"
#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/permissions/command_wrappers.hpp"
#include "engine/terminal/permissions/file_patterns.hpp"
#include "engine/terminal/permissions/first_word.hpp"
#include "engine/terminal/permissions/git_arguments.hpp"
#include "engine/terminal/permissions/git_configuration.hpp"
#include "engine/terminal/permissions/option_reading.hpp"
#include "engine/terminal/permissions/path_operands.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/shell_values.hpp"
#include "engine/terminal/permissions/stream_descriptors.hpp"
#include "engine/terminal/permissions/unconfined_admission.hpp"
#include "engine/terminal/permissions/word_paths.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using Kind = Verdict::Kind;

// More matches than this for one pattern are not looked at one by one: it asks.
constexpr std::size_t kMaxPatternMatches = 10000;
constexpr std::string_view kCostlyReads = "git in more repositories than the line may cost to read";
// Each `cd` may double the folders a line may be in; beyond this many it asks.
constexpr std::size_t kMaxFolders = 64;
// Beyond this many files beneath a folder an archive is extracted into, it asks
// rather than look further for links that lead out.
constexpr std::size_t kMaxFilesBeneath = 20000;
// Names git reads as a repository's own files when it finds a folder holding them.
constexpr std::array<std::string_view, 7> kRepositoryFileNames = {"HEAD",    "config", "commondir", "gitdir",
                                                                 "objects", "refs",   "packed-refs"};

// Why one simple command asks, or none when it may run.
struct Judgement {
    std::optional<std::string> asks;
    CommandTarget target;
    std::optional<std::string> pattern;  // the allowlist entry that allowed it
};

fs::path physical_or_lexical(const fs::path& path, ReadingBudget* budget) {
    return physical_path(path, budget).value_or(path.lexically_normal());
}

bool inside(const fs::path& path, const fs::path& folder) {
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// git's own folder: what is written there decides what git runs.
bool in_git_folder(const fs::path& relative) {
    return std::ranges::any_of(relative, [](const fs::path& part) { return core::utf8::to_lower(part.string()) == ".git"; });
}

bool is_pipe(std::string_view separator) { return separator == "|" || separator == "|&"; }

// `git init` without a git folder elsewhere: the folder it makes the repository in.
bool separates_git_folder(const std::vector<WordValue>& args) {
    return std::ranges::any_of(args, [](const WordValue& arg) {
        const auto name = std::string_view(arg.text).substr(0, arg.text.find('='));
        return name.size() >= 4 && std::string_view("--separate-git-dir").starts_with(name);
    });
}

// A folder holds a link somewhere beneath it, or too much to look through.
bool holds_links(const fs::path& folder, std::size_t limit, ReadingBudget& budget) {
    std::error_code error;
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (++seen > limit || !budget.charge_lookup(it->path().native().size()) || it->is_symlink(error)) return true;
    return static_cast<bool>(error);
}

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
        : policy_(policy), context_(context), values_(values), budget_(values.budget()), folders_{context.start_dir} {
        if (context.workspace) workspace_ = physical_or_lexical(*context.workspace, budget_);
    }

    Judgement judge(const SimpleCommand& command) {
        // After "cd X &&" the commands run only where that cd went, as long as
        // each runs only when the ones before it did (joined by "&&" or a pipe).
        const bool in_pipeline = is_pipe(previous_separator_) || is_pipe(command.separator);
        if (after_cd_)
            here_ = std::exchange(after_cd_, std::nullopt);
        else if (previous_separator_ != "&&" && !is_pipe(previous_separator_))
            here_.reset();
        previous_separator_ = command.separator;
        Judgement j;
        // Each command looks its program up along the search path.
        if (!budget_->charge(command.text.size() + ReadingBudget::kFileLookupUnits * (context_.search_path.size() + 1)))
            return asks(j, "the line costs more to judge than its length allows");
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
        } else if (!context_.kernel_confines) {
            if (auto inside_path = workspace_program(j.target))
                return asks(j, "the command word " + *word + " runs " + *inside_path +
                                   ", a program inside the workspace folder");
        }
        if (always_asks(program) || (!context_.kernel_confines && asks_unconfined(program)))
            return asks(j, program + " runs other programs");
        std::vector<std::optional<std::string>> word_values;
        for (const auto& w : command.words) word_values.push_back(values_.literal_value_of(w));
        if (auto reason = serves_or_reaches_credentials(word_values)) return asks(j, *reason);
        // What git runs and writes rests on its repositories' configuration and
        // attributes, partial clones and signatures, which no line shows: without
        // the boundary it asks before any repository is read.
        if (!context_.kernel_confines && program == "git" && !git_prints_version(word_values))
            return asks(j, "git runs what its configuration, attributes and signatures name, and nothing confines it");
        if (!context_.kernel_confines && !see_through_wrappers(words_or_unknown(word_values)).wrappers_at.empty())
            return asks(j, program + " runs another program, and nothing confines it");

        const std::vector<ShellWord> words(command.words.begin() + 1, command.words.end());
        if (auto reason = judge_arguments(program, words)) return asks(j, *reason);
        if (!context_.kernel_confines)
            if (auto reason = unread_arguments(program, words)) return asks(j, *reason);
        if (*word == "cd") {
            // In a pipeline it moves only its own subshell.
            if (auto reason = follow_cd(words, command.separator == "&&" && !in_pipeline)) return asks(j, *reason);
        }
        if (auto reason = judge_redirections(command.redirections)) return asks(j, *reason);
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

    // A command word whose file lies inside the workspace (found on the search
    // path or written as a path, after its links) runs what anything there may
    // have written, whatever the allowlist meant by that name: unconfined, it
    // asks. The file it runs, when so.
    std::optional<std::string> workspace_program(const CommandTarget& target) const {
        if (!workspace_) return std::nullopt;
        std::vector<fs::path> files;
        if (target.word.find('/') == std::string::npos) {
            if (target.resolved_path) files.emplace_back(*target.resolved_path);
        } else {
            files = candidates(target.word, folders());
        }
        for (const auto& file : files)
            if (auto resolved = physical_or_lexical(file, budget_); inside(resolved, *workspace_))
                return resolved.string();
        return std::nullopt;
    }

    // Every option word read by the program's table, as the program reads it.
    std::optional<std::string> unread_arguments(const std::string& program,
                                                const std::vector<ShellWord>& words) const {
        std::vector<ShellWord> resolved;
        for (const auto& word : words) {
            auto value = values_.value_of(word);
            if (!value && !reads_options(program)) continue;
            if (!value) return "an argument of " + program + " that expands, and nothing confines it";
            resolved.push_back(ShellWord{.value = value->text, .globs = value->globs});
        }
        return unread_option(program, resolved);
    }

    // Finds the file the word runs; a reason to ask when that depends on the folder.
    std::optional<std::string> resolve(CommandTarget& target) const {
        const std::string& word = target.word;
        if (word.find('/') == std::string::npos) {
            target.resolved_path = find_on_search_path(word, context_.search_path);
            target.is_bare_name = true;
            return std::nullopt;
        }
        const auto paths = candidates(word, folders());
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
        // Without the kernel's boundary only what the gate reads as reading runs.
        if (!context_.kernel_confines && !std::ranges::none_of(changes.paths, &ChangedPath::written))
            return program + " may change files or run programs, and nothing confines it";
        const bool brings = changes.brings_files && (!changes.copied_from || may_bring_links(*changes.copied_from));
        for (const auto& change : changes.paths) {
            if (auto reason = judge_change(change.path, change.base, change.written, change.git_work_tree))
                return reason;
            const auto places = change.base ? candidates(*change.base, folders()) : folders();
            for (const auto& path : candidates(change.path.text, places)) {
                if (change.writes_through_links)
                    if (auto reason = judge_links_beneath(path)) return reason;
                if (brings) pending_.brought.push_back(physical_or_lexical(path, budget_));
            }
        }
        pending_.brings_other = brings && program != "git";
        // Unconfined, git here only prints its version.
        if (program == "git" && context_.kernel_confines) {
            if (auto reason = judge_git(args)) return reason;
            pending_.runs_git = true;
            note_new_repositories(args, changes);
        }
        return std::nullopt;
    }

    // A copy brings in links when a source is one or holds one, or may by the
    // time it runs: it lies among or above what an earlier command of the line
    // brought in. A source the line made otherwise is a plain file or folder.
    bool may_bring_links(const std::vector<WordValue>& sources) const {
        for (const auto& source : sources) {
            if (source.globs) return true;
            for (const auto& path : candidates(source.text, folders())) {
                const auto resolved = physical_or_lexical(path, budget_);
                if (std::ranges::any_of(brought_, [&](const fs::path& root) {
                        return inside(resolved, root) || inside(root, resolved);
                    }))
                    return true;
                std::error_code error;
                const auto status = fs::symlink_status(path, error);
                if (!fs::exists(status)) continue;
                if (error || fs::is_symlink(status)) return true;
                if (fs::is_directory(status) ? holds_links(path, kMaxFilesBeneath, *budget_) : !fs::is_regular_file(status))
                    return true;
            }
        }
        return false;
    }

    // The repositories a `git init` makes, for git later on the line in them.
    void note_new_repositories(const std::vector<WordValue>& args, const PathChanges& changes) {
        const auto sub = git_subcommand(args);
        if (!sub || args[*sub].text != "init" || !repository_options(args).empty() || separates_git_folder(args))
            return;
        const bool bare = std::ranges::any_of(args, [](const WordValue& arg) { return arg.text == "--bare"; });
        for (const auto& change : changes.paths)
            for (const auto& path : candidates(change.path.text, folders())) {
                const auto top = physical_or_lexical(path, budget_);
                pending_.initialised.push_back({.top = top, .git_folder = bare ? top : top / ".git"});
            }
    }

    // What an allowed command leaves for the later ones of the line to meet.
    void take_effects() {
        written_.insert(written_.end(), pending_.written.begin(), pending_.written.end());
        if (!pending_.brought.empty()) judged_patterns_.clear();
        brought_.insert(brought_.end(), pending_.brought.begin(), pending_.brought.end());
        initialised_.insert(initialised_.end(), pending_.initialised.begin(), pending_.initialised.end());
        ran_git_ = ran_git_ || pending_.runs_git;
        brought_by_other_ = brought_by_other_ || pending_.brings_other;
        pending_ = {};
    }

    // git in a folder outside the workspace, after an earlier command of the
    // line brought in files (only git, which never writes a git folder, may
    // have: then git runs at the top of a work tree, where it finds its own),
    // or wrote where git reads its repository; in a repository whose
    // configuration runs programs or includes files outside; with a pathspec
    // from the top of a work tree above the workspace; or pushing to a folder
    // outside.
    std::optional<std::string> judge_git(const std::vector<WordValue>& args) const {
        const auto options = repository_options(args);
        if (!brought_.empty() && (brought_by_other_ || !options.empty()))
            return "git after a command that brings in files";
        const auto git = find_on_search_path("git", context_.search_path);
        if (!git) return std::nullopt;
        const auto sub = git_subcommand(args);
        const bool push = sub && args[*sub].text == "push";
        const bool init = sub && args[*sub].text == "init";
        if (push && ran_git_) return "git push after an earlier git command of the line, which may change where it goes";
        for (const auto& folder : folders()) {
            std::error_code error;
            if (!brought_.empty() && !fs::exists(fs::symlink_status(folder / ".git", error)))
                return "git after a command that brings in files, away from the top of its work tree";
            if (auto reason = judge_path(folder, !brought_.empty()))
                return "git run from " + folder.string() + " (" + *reason + ")";
            auto view = repository_view(*git, folder, options, init);
            if (!view) return view.error();
            if (view->key_that_asks) return "the repository configuration sets " + *view->key_that_asks;
            if (auto reason = judge_repository(*view)) return reason;
            if (auto pathspec = top_pathspec(args);
                pathspec && view->work_tree_top && !inside(physical_or_lexical(*view->work_tree_top, budget_), *workspace_))
                return "a pathspec from the top of a work tree above the workspace folder: " + *pathspec;
            if (push)
                if (auto reason = judge_push(args, *view, folder)) return reason;
        }
        return std::nullopt;
    }

    // What git would see of its repository from the folder. A folder that does
    // not exist yet is made by the line: `git init` there makes a fresh
    // repository, and git in a repository an earlier `git init` of the line
    // made sees only what that made. "-C" options alone start git elsewhere.
    core::Result<RepositoryView> repository_view(const std::string& git, const fs::path& folder,
                                                 const std::vector<std::string>& options, bool init) const {
        bool only_moves = !options.empty() && options.size() % 2 == 0;
        for (std::size_t i = 0; only_moves && i < options.size(); i += 2) only_moves = options[i] == "-C";
        if (only_moves) {
            fs::path moved = folder;
            for (std::size_t i = 1; i < options.size(); i += 2)
                if (!options[i].empty()) moved /= options[i];
            return repository_view(git, moved.lexically_normal(), {}, init);
        }
        std::error_code error;
        if (fs::is_directory(folder, error)) return read_once(git, folder, options);
        if (options.empty()) {
            if (init) return RepositoryView{};
            // The repositories were noted where their links lead.
            const auto place = physical_or_lexical(folder, budget_);
            for (const auto& repository : initialised_)
                if (inside(place, repository.top))
                    return RepositoryView{.git_folders = {repository.git_folder},
                                          .work_tree_top = repository.git_folder == repository.top
                                                               ? std::nullopt
                                                               : std::optional(repository.top)};
        }
        return core::fail("git in a folder that does not exist yet: " + folder.string());
    }

    core::Result<RepositoryView> read_once(const std::string& git, const fs::path& folder,
                                           const std::vector<std::string>& options) const {
        std::string key = folder.native();
        for (const auto& option : options) (key += '\0') += option;
        if (auto known = repository_views_.find(key); known != repository_views_.end()) return known->second;
        // git is waited for no longer than the rest of the budget pays for, and
        // the read is paid by the time it took.
        const auto affordable = budget_->affordable_wait();
        if (!budget_->charge(key.size()) || affordable <= std::chrono::milliseconds::zero())
            return core::fail(std::string(kCostlyReads));
        const auto started = std::chrono::steady_clock::now();
        auto view = read_repository_and_submodules(
            git, folder, options, context_.environment,
            {.deadline = started + std::min(kMaxGitReadTime, affordable), .stop = context_.stop});
        if (!budget_->charge_wait(std::chrono::steady_clock::now() - started))
            view = core::fail(std::string(kCostlyReads));
        else if (!view)
            view = core::fail("git in a repository whose configuration cannot be read (" + view.error() + ")");
        return repository_views_.emplace(std::move(key), std::move(view)).first->second;
    }

    // What the repository's configuration includes, and what the line wrote
    // before git runs: into its git folders, the files they include, or files
    // by which git would take a folder for a repository.
    std::optional<std::string> judge_repository(const RepositoryView& view) const {
        if (!budget_->charge(written_.size() * (view.git_folders.size() + view.included_files.size() + 1)))
            return "git after more writes than the line may cost to compare";
        std::vector<fs::path> included;
        for (const auto& file : view.included_files) {
            included.push_back(physical_or_lexical(file, budget_));
            if (!inside(included.back(), *workspace_))
                return "the repository configuration includes a file outside the workspace folder: " + file.string();
        }
        for (const auto& path : written_) {
            if (std::ranges::find(kRepositoryFileNames, path.filename().string()) != kRepositoryFileNames.end())
                return "git after a write to " + path.string() + ", a name git reads as a repository's own file";
            if (std::ranges::find(included, path) != included.end())
                return "git after a write to a file its configuration includes: " + path.string();
            for (const auto& folder : view.git_folders)
                if (inside(path, physical_or_lexical(folder, budget_)))
                    return "git after a write into its repository folder: " + path.string();
        }
        return std::nullopt;
    }

    // A push to a folder on this machine writes there: it must lie inside. A
    // relative one is taken from the folder git runs in and from the work tree's top.
    std::optional<std::string> judge_push(const std::vector<WordValue>& args, const RepositoryView& view,
                                          const fs::path& folder) const {
        std::vector<std::string> urls;
        if (auto destination = push_destination(args)) {
            auto remote = view.push_urls.find(*destination);
            urls = remote != view.push_urls.end() ? remote->second : std::vector{*destination};
        } else {
            for (const auto& [name, list] : view.push_urls) urls.insert(urls.end(), list.begin(), list.end());
        }
        for (const auto& url : urls) {
            const auto path = local_push_path(url);
            if (!path) continue;
            std::vector<fs::path> places{folder / *path};
            if (view.work_tree_top) places.push_back(*view.work_tree_top / *path);
            for (const auto& place : places)
                if (auto reason = judge_path(place)) return "git push to " + url + " (" + *reason + ")";
        }
        return std::nullopt;
    }

    // A `cd` adds its target to the folders later relative paths may mean:
    // with -P the folder its links lead to; without, the folder written (where
    // a later ".." climbs from), and where ".." in it climbs out of a link the
    // folder the links lead to too, as bash falls back to it when the folder
    // written is missing. Elsewhere the two are one place. `then` when "&&"
    // follows it.
    std::optional<std::string> follow_cd(const std::vector<ShellWord>& args, bool then) {
        const ShellWord* target = nullptr;
        bool physical = false;
        for (const auto& arg : args) {
            if (!arg.quoted && arg.value.size() > 1 && arg.value.starts_with('-') && arg.value != "--") {
                const auto last = arg.value.find_last_of("LP");
                if (last != std::string::npos) physical = arg.value[last] == 'P';
                continue;
            }
            if (!arg.quoted && arg.value == "--") continue;
            target = &arg;
            break;
        }
        std::vector<fs::path> moved;
        if (!target) {
            if (!context_.home) return "cd to an unknown home folder";
            moved.emplace_back(*context_.home);
        } else {
            auto value = values_.literal_value_of(*target);
            if (!value || *value == "-") return "a cd target that expands";
            const auto parts = fs::path(*value);
            const bool climbs = std::ranges::any_of(parts, [](const fs::path& part) { return part == ".."; });
            for (const auto& path : candidates(*value, folders())) {
                const auto written = path.lexically_normal();
                const auto followed = physical_or_lexical(path, budget_);
                if (!physical) moved.push_back(written);
                if (physical || (climbs && written != followed)) moved.push_back(followed);
            }
        }
        folders_.insert(folders_.end(), moved.begin(), moved.end());
        if (then) after_cd_ = std::move(moved);
        if (folders_.size() > kMaxFolders) return "too many changes of folder to follow";
        return std::nullopt;
    }

    // Each write by what its descriptor is at that point: a stream target
    // writes the file an earlier redirection put behind its descriptor.
    std::optional<std::string> judge_redirections(const std::vector<Redirection>& redirections) {
        StreamDescriptors descriptors;
        for (const auto& redirection : redirections) {
            auto value = values_.value_of(redirection.target);
            if (redirection.writes()) {
                if (!value) return "a redirection target that expands";
                const auto reached = descriptors.reached_by(*value);
                if (reached.kind == DescriptorTarget::Kind::Unknown)
                    return "a redirection to a descriptor the line did not open: " + value->text;
                if (reached.kind == DescriptorTarget::Kind::File) {
                    if (!context_.kernel_confines) return "a redirection that writes, and nothing confines it";
                    if (auto reason = judge_change(reached.file, std::nullopt, true)) return reason;
                }
            }
            descriptors.apply(redirection, value);
        }
        return std::nullopt;
    }

    // A path the command writes, moves, deletes, creates or extracts into: each
    // of its brace alternatives, from each folder it may be relative to. What
    // is written is remembered for git later on the line.
    std::optional<std::string> judge_change(const WordValue& path, const std::optional<std::string>& base,
                                            bool written, bool git_work_tree = false) {
        auto alternatives = path.globs ? brace_alternatives(path.text, context_.home, budget_)
                                       : std::optional(std::vector{path.text});
        if (!alternatives && budget_->spent()) return "a pattern with more brace alternatives than the line may cost: " + path.text;
        if (!alternatives) return "a path in a home folder the gate cannot know: " + path.text;
        const auto folders = base ? candidates(*base, this->folders()) : this->folders();
        for (const auto& alternative : *alternatives) {
            const bool globs = path.globs && has_pattern_characters(alternative);
            for (const auto& candidate : candidates(alternative, folders)) {
                std::vector<fs::path> matched;
                auto reason = globs ? judge_pattern_once(candidate, matched) : judge_path(candidate, git_work_tree);
                if (reason) return *reason + ": " + path.text;
                if (!globs) matched.push_back(physical_or_lexical(candidate, budget_));
                if (written) pending_.written.insert(pending_.written.end(), matched.begin(), matched.end());
            }
        }
        return std::nullopt;
    }

    // `git_work_tree`: git's own writes there, which never go through a link
    // among the files brought in.
    std::optional<std::string> judge_path(const fs::path& path, bool git_work_tree = false) const {
        const auto resolved = physical_path(path, budget_);
        if (!resolved) return "a path the gate cannot resolve (links that loop, or longer than a path may be)";
        if (!workspace_ || !inside(*resolved, *workspace_)) return "a change outside the workspace folder";
        if (in_git_folder(resolved->lexically_relative(*workspace_))) return "a change inside a .git folder";
        if (!brought_.empty() && !git_work_tree) {
            if (!budget_->charge_lookup(brought_.size())) return "a change after more brought-in files than the line may cost";
            // The path is resolved now, but the files brought in may hold links it would go through.
            std::error_code error;
            if (!fs::exists(fs::symlink_status(path, error)))
                return "a change to a path that did not exist yet, after a command that brings in files";
            if (std::ranges::any_of(brought_, [&](const fs::path& root) { return inside(*resolved, root); }))
                return "a change among files an earlier command brought in";
        }
        return std::nullopt;
    }

    // A program that writes beneath the folder under names from its input
    // follows a link it meets there: each link beneath must stay inside.
    std::optional<std::string> judge_links_beneath(const fs::path& folder) const {
        const auto resolved = physical_path(folder, budget_);
        std::error_code error;
        if (!resolved || !fs::is_directory(*resolved, error)) return std::nullopt;
        std::size_t seen = 0;
        for (fs::recursive_directory_iterator it(*resolved, error), end; !error && it != end; it.increment(error)) {
            if (++seen > kMaxFilesBeneath || !budget_->charge_lookup(it->path().native().size()))
                return "too many files beneath " + folder.string() + " to look for links";
            if (it->is_symlink(error) && judge_path(it->path()))
                return "a link that leads out of the workspace folder beneath where files are written: " +
                       it->path().string();
        }
        if (error) return "files beneath " + folder.string() + " that cannot be read (" + error.message() + ")";
        return std::nullopt;
    }

    // A pattern met again on the line is judged as it was the first time
    // (nothing new to note), until a command brings in files.
    std::optional<std::string> judge_pattern_once(const fs::path& pattern, std::vector<fs::path>& matched) {
        const auto [seen, first] = judged_patterns_.try_emplace(pattern.native());
        if (first) seen->second = judge_pattern(pattern, matched);
        return seen->second;
    }

    // Whatever the pattern may match: the folder it starts from, and every file it matches now (in `matched`).
    std::optional<std::string> judge_pattern(const fs::path& pattern, std::vector<fs::path>& matched) const {
        fs::path fixed;
        bool in_pattern = false;
        for (const auto& part : pattern) {
            in_pattern = in_pattern || has_pattern_characters(part.string());
            if (in_pattern && part.string().find("..") != std::string::npos)
                return "a pattern that may reach outside the workspace folder";
            if (!in_pattern) fixed /= part;
        }
        if (auto reason = judge_path(fixed)) return reason;
        auto found = walk_pattern(pattern.native(), *budget_, kMaxPatternMatches);
        if (!found) return found.error();
        // Without a match bash keeps the pattern as the word.
        if (found->empty()) matched.push_back(physical_or_lexical(pattern, budget_));
        for (const auto& path : *found) {
            if (auto reason = judge_path(path)) return reason;
            matched.push_back(physical_or_lexical(path, budget_));
        }
        return std::nullopt;
    }

    const TerminalPermissions& policy_;
    const JudgeContext& context_;
    const ShellValues& values_;
    ReadingBudget* budget_;
    std::optional<fs::path> workspace_;
    // The folders the command being judged may run in.
    const std::vector<fs::path>& folders() const { return here_ ? *here_ : folders_; }

    // The folders a command of the line may run in.
    std::vector<fs::path> folders_;
    // Where the command being judged and the next one run, when a "cd X &&" leaves no doubt.
    std::optional<std::vector<fs::path>> here_;
    std::optional<std::vector<fs::path>> after_cd_;
    // The operator after the command judged before.
    std::string previous_separator_;
    // What the earlier commands of the line did: the paths (resolved) they
    // wrote; where they copied, moved, extracted, linked or checked out files;
    // whether git ran.
    // A repository a `git init` of the line makes: its work tree's top (the
    // folder itself when bare) and its git folder.
    struct NewRepository {
        fs::path top;
        fs::path git_folder;
    };
    struct Effects {
        std::vector<fs::path> written;
        std::vector<fs::path> brought;
        std::vector<NewRepository> initialised;
        bool runs_git = false;
        bool brings_other = false;  // something other than git brought files in
    };
    Effects pending_;  // of the command being judged, taken once all of it may run
    std::vector<fs::path> written_;
    std::vector<fs::path> brought_;
    // What each pattern of the line was judged to need.
    std::map<std::string, std::optional<std::string>> judged_patterns_;
    // Each repository read once for the line: by folder, options and whether git inits.
    mutable std::map<std::string, core::Result<RepositoryView>> repository_views_;
    std::vector<NewRepository> initialised_;
    bool ran_git_ = false;
    bool brought_by_other_ = false;
};

Verdict judge_within(const TerminalPermissions& policy, std::string_view text, const JudgeContext& context,
                     ReadingBudget& budget) {
    ShellValues values(context.environment, context.home);
    values.bound_by(budget);
    Verdict verdict;
    auto commands = split_simple_commands(text, Substitutions::Refuse, &budget);
    // The command a line is named by: its first, or the one after a leading `cd` joined by "&&" or ";".
    const SimpleCommand* named = commands && !commands->empty() ? &commands->front() : nullptr;
    if (named && commands->size() > 1 && !named->words.empty() && named->words.front().value == "cd" &&
        (named->separator == "&&" || named->separator == ";"))
        named = &(*commands)[1];
    verdict.executable = named ? named->text : first_word(text);
    verdict.program = named && !named->words.empty() ? named->words.front().value : first_word(text);

    if (auto blocked = policy.blocked_program(text, values, context.start_dir.string())) {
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
    // What the blocklist could not read may be what it refuses.
    auto unread = [&] {
        return budget.cut_short_reason() ? std::optional("the gate could not read all of it (" + *budget.cut_short_reason() + ")")
                                         : std::nullopt;
    };
    if (policy.security_mode == TerminalSecurityMode::Full && unread()) {
        verdict.kind = Kind::Blocked;
        verdict.message = fmt::format("Command '{}' is blocked for safety reasons: {}", verdict.program, *unread());
        return verdict;
    }
    // The user chose to let everything run that is not blocked.
    if (policy.security_mode == TerminalSecurityMode::Full ||
        (policy.security_mode != TerminalSecurityMode::AskAll && !unread() && policy.is_approved(text))) {
        verdict.kind = Kind::Allowed;
        verdict.ground = policy.security_mode == TerminalSecurityMode::Full ? Verdict::Ground::FullMode
                                                                           : Verdict::Ground::ApprovedText;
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
        // Unconfined, what the reading allowed runs only when the line is plain as well.
        if (!reason && !context.kernel_confines)
            reason = unconfined_question(text, *commands, verdict.used_patterns, context, budget);
    }
    // Where the gate could not read all of the line, what the judgement found is not the why.
    if (unread()) reason = unread();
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

}  // namespace

Verdict judge_command(const TerminalPermissions& policy, std::string_view text, const JudgeContext& context) {
    ReadingBudget budget(text.size(), context.stop, context.watch_steps);
    auto verdict = judge_within(policy, text, context, budget);
    verdict.work = budget.charged();
    return verdict;
}

}  // namespace engine::terminal::permissions
