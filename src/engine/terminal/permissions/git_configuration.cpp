#include "engine/terminal/permissions/git_configuration.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "core/process.hpp"
#include "engine/terminal/permissions/git_configuration_files.hpp"

namespace engine::terminal::permissions {
namespace {

constexpr std::array<GitSetting, 4> kSwitchedOff = {{
    {"core.hooksPath", "/dev/null"},
    {"core.fsmonitor", "false"},
    {"core.editor", "true"},
    {"sequence.editor", "true"},
}};

constexpr auto kKeysThatAsk = std::to_array<std::string_view>({
    "alias.*",
    "hook.*",  // newer git runs hooks named in configuration, whatever core.hooksPath says
    "core.worktree",  // not a program, but where git checks out and cleans
    "core.sshcommand",
    "core.gitproxy",
    "core.askpass",
    "core.alternaterefscommand",
    "diff.external",
    "diff.*.command",
    "diff.*.textconv",
    "interactive.difffilter",
    "difftool.*.cmd",
    "difftool.*.path",
    "mergetool.*.cmd",
    "mergetool.*.path",
    "filter.*.clean",
    "filter.*.smudge",
    "filter.*.process",
    "merge.*.driver",
    "credential.helper",
    "credential.*.helper",
    "remote.*.uploadpack",
    "remote.*.receivepack",
    "remote.*.vcs",  // runs git-remote-<vcs>
    "url.*.insteadof",  // rewrites where fetches and pushes go
    "url.*.pushinsteadof",
    "protocol.allow",
    "protocol.*.allow",
    "uploadpack.packobjectshook",
    "gpg.program",
    "gpg.*.program",
    "gpg.ssh.defaultkeycommand",
    "trailer.*.cmd",
    "trailer.*.command",
    "sendemail.sendmailcmd",
    "sendemail.smtpserver",
    "sendemail.tocmd",
    "sendemail.cccmd",
    "sendemail.*.sendmailcmd",
    "sendemail.*.smtpserver",
    "sendemail.*.tocmd",
    "sendemail.*.cccmd",
    "imap.tunnel",
    "browser.*.cmd",
    "browser.*.path",
    "man.*.cmd",
    "man.*.path",
    "guitool.*.cmd",
    "instaweb.httpd",
    "submodule.*.update",
    "format.outputdirectory",  // where format-patch writes
    // Whether the condition holds when git runs may differ from when the line is judged.
    "includeif.*.path",
});

// A partial clone fetches what it lacks into its git folder as it reads (from
// a promisor remote, which any scope may name), starting the transport's programs.
constexpr auto kPartialClone = std::to_array<std::string_view>({"extensions.partialclone", "remote.*.promisor"});

// Submodules read for one repository, nested ones included; more ask.
constexpr std::size_t kMaxSubmodules = 32;

template <std::size_t N>
bool key_among(std::string_view key, const std::array<std::string_view, N>& patterns) {
    return std::ranges::any_of(patterns, [&](std::string_view pattern) {
        const auto star = pattern.find('*');
        if (star == std::string_view::npos) return key == pattern;
        const auto head = pattern.substr(0, star), tail = pattern.substr(star + 1);
        return key.size() > head.size() + tail.size() && key.starts_with(head) && key.ends_with(tail);
    });
}

}  // namespace

std::span<const GitSetting> git_settings_switched_off() { return kSwitchedOff; }
std::span<const std::string_view> repository_keys_that_ask() { return kKeysThatAsk; }

std::map<std::string, std::string> git_environment(const std::map<std::string, std::string>& environment) {
    // Reading takes no optional locks and refreshes no index.
    std::map<std::string, std::string> added{
        {"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_PAGER", "cat"}, {"GIT_OPTIONAL_LOCKS", "0"}};
    std::size_t count = 0;
    if (auto found = environment.find("GIT_CONFIG_COUNT"); found != environment.end()) {
        const auto& text = found->second;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (error != std::errc{} || end != text.data() + text.size()) count = 0;
    }
    for (const auto& [key, value] : kSwitchedOff) {
        added["GIT_CONFIG_KEY_" + std::to_string(count)] = std::string(key);
        added["GIT_CONFIG_VALUE_" + std::to_string(count)] = std::string(value);
        ++count;
    }
    added["GIT_CONFIG_COUNT"] = std::to_string(count);
    return added;
}

bool key_asks(std::string_view key) { return key_among(key, kKeysThatAsk); }

namespace {

// The text up to the first `delimiter`, taken off the front of `text` with it.
std::string_view take_until(std::string_view& text, char delimiter) {
    const auto taken = text.substr(0, text.find(delimiter));
    text.remove_prefix(std::min(text.size(), taken.size() + 1));
    return taken;
}

void note_git_folder(RepositoryView& view, std::filesystem::path folder) {
    if (std::ranges::find(view.git_folders, folder) == view.git_folders.end())
        view.git_folders.push_back(std::move(folder));
}

// What is left of the read's time.
std::chrono::milliseconds time_left(const GitReadLimits& limits) {
    const auto left = limits.deadline - std::chrono::steady_clock::now();
    return std::max(std::chrono::floor<std::chrono::milliseconds>(left), std::chrono::milliseconds::zero());
}

core::Result<std::string> run_git(std::vector<std::string> argv, const std::filesystem::path& folder,
                                  const std::vector<std::string>& environment, const GitReadLimits& limits) {
    const std::string what = "git " + argv.at(std::min<std::size_t>(argv.size() - 1, 1));
    const auto time = time_left(limits);
    if (time <= std::chrono::milliseconds::zero()) return core::fail(what + " had no time left to run");
    core::process::Options options{.working_dir = folder.string(), .timeout = time};
    for (const auto& entry : environment)
        if (auto eq = entry.find('='); eq != std::string::npos)
            options.extra_env[entry.substr(0, eq)] = entry.substr(eq + 1);
    auto output = core::process::run(argv, options, limits.stop);
    if (!output) return core::fail(output.error());
    if (output->timed_out) return core::fail(fmt::format("{} took longer than {} ms", what, time.count()));
    if (!output->success()) return core::fail(what + " ended with an error");
    return std::move(output->stdout_text);
}

// A file an include names: "~/" is the home folder, a relative path is beside the including file.
std::filesystem::path included_file(const std::string& value, const std::filesystem::path& origin,
                                    const std::optional<std::string>& home) {
    if (value.starts_with("~/") && home) return std::filesystem::path(*home) / value.substr(2);
    return (origin.parent_path() / value).lexically_normal();
}

// core.worktree (relative to the git folder whose configuration sets it)
// naming the work tree git found the repository in, as a submodule's git folder
// names the submodule: it moves nothing elsewhere.
bool names_found_work_tree(std::string_view key, const std::string& value,
                           const std::optional<std::filesystem::path>& origin, const RepositoryPlace& place) {
    if (key != "core.worktree" || !origin) return false;
    const auto found_in = place.found_in.value_or(place.start);
    std::error_code error;
    return std::filesystem::equivalent(origin->parent_path() / value, found_in, error);
}

// Where git sets the repository up: its git folder and the top of its work
// tree, and whether it started inside that work tree (it then works from its
// top). None in a bare repository or inside a git folder.
struct SetUp {
    std::filesystem::path git_folder;
    std::optional<std::filesystem::path> top;
    bool inside_work_tree = false;
};

core::Result<std::optional<SetUp>> read_set_up(std::vector<std::string> argv, const std::filesystem::path& folder,
                                               const std::vector<std::string>& environment,
                                               const GitReadLimits& limits) {
    argv.insert(argv.end(), {"rev-parse", "--is-inside-work-tree", "--absolute-git-dir", "--show-toplevel"});
    auto shown = run_git(argv, folder, environment, limits);
    // Outside a work tree this fails, and the configuration's folders tell;
    // cut short by the time limit or the stop, it tells nothing.
    if (!shown && (limits.stop.stop_requested() || time_left(limits) <= std::chrono::milliseconds::zero()))
        return core::fail(shown.error());
    if (!shown) return std::optional<SetUp>();
    std::string_view lines = *shown;
    SetUp set_up{.inside_work_tree = take_until(lines, '\n') == "true"};
    set_up.git_folder = take_until(lines, '\n');
    if (const auto top = take_until(lines, '\n'); !top.empty()) set_up.top = std::filesystem::path(top);
    return std::optional(std::move(set_up));
}

}  // namespace

core::Result<RepositoryView> read_repository_view(const std::string& git, const std::filesystem::path& folder,
                                                  const std::vector<std::string>& repository_options,
                                                  const std::vector<std::string>& environment,
                                                  const GitReadLimits& limits) {
    const auto place = repository_place(folder, repository_options, environment);
    // git would wait on a file such as a FIFO for as long as nothing writes to it.
    if (auto unreadable = unreadable_configuration(folder, place, environment))
        return core::fail(std::move(*unreadable));
    std::vector<std::string> argv{git};
    argv.insert(argv.end(), repository_options.begin(), repository_options.end());
    const auto set_up = read_set_up(argv, folder, environment, limits);
    if (!set_up) return core::fail(set_up.error());
    // git names a file by a path relative to where it works once it has set
    // the repository up: the top of the work tree it started in, else where it started.
    const bool works_from_top = *set_up && (*set_up)->inside_work_tree && (*set_up)->top;
    const auto base = works_from_top ? *(*set_up)->top : place.start;
    auto listing = argv;
    listing.insert(listing.end(), {"config", "--list", "--show-scope", "--show-origin", "--includes", "-z"});
    auto output = run_git(listing, folder, environment, limits);
    if (!output) return core::fail(output.error());

    RepositoryView view;
    const auto home = environment_value(environment, "HOME");
    std::map<std::string, std::vector<std::string>> urls, push_urls;
    // Records of "scope\0origin\0key\nvalue\0", or "scope\0origin\0key\0" for a key without a value.
    std::string_view text = *output;
    while (!text.empty()) {
        const auto scope = take_until(text, '\0');
        const auto origin_text = take_until(text, '\0');
        const auto record = take_until(text, '\0');
        const auto newline = record.find('\n');
        const auto key = record.substr(0, newline);
        const std::string value(newline == std::string_view::npos ? std::string_view() : record.substr(newline + 1));
        if (key.starts_with("remote.") && (key.ends_with(".url") || key.ends_with(".pushurl"))) {
            const auto name = std::string(key.substr(7, key.rfind('.') - 7));
            (key.ends_with(".url") ? urls : push_urls)[name].push_back(value);
        }
        if (!view.key_that_asks && key_among(key, kPartialClone)) view.key_that_asks = std::string(key);
        if (scope != "local" && scope != "worktree") continue;
        const auto origin = origin_text.starts_with("file:")
                                ? std::optional((base / std::string(origin_text.substr(5))).lexically_normal())
                                : std::nullopt;
        if (key_asks(key) && !view.key_that_asks && !names_found_work_tree(key, value, origin, place))
            view.key_that_asks = std::string(key);
        if (!origin) continue;
        note_git_folder(view, origin->parent_path());
        if (key == "include.path") view.included_files.push_back(included_file(value, *origin, home));
    }
    for (auto& [name, list] : urls) view.push_urls[name] = push_urls.contains(name) ? push_urls[name] : list;

    if (*set_up) {
        const auto& git_folder = (*set_up)->git_folder;
        if (!git_folder.empty()) note_git_folder(view, git_folder);
        view.work_tree_top = (*set_up)->top;
    }
    return view;
}

namespace {

// The paths of the submodules in the index of the work tree git finds from `folder`,
// from the top of that work tree.
core::Result<std::vector<std::string>> submodule_paths(const std::string& git, const std::filesystem::path& folder,
                                                       const std::vector<std::string>& repository_options,
                                                       const std::vector<std::string>& environment,
                                                       const GitReadLimits& limits) {
    std::vector<std::string> argv{git};
    argv.insert(argv.end(), repository_options.begin(), repository_options.end());
    argv.insert(argv.end(), {"ls-files", "--stage", "--full-name", "-z", "--", ":/"});
    auto listing = run_git(argv, folder, environment, limits);
    if (!listing) return core::fail(listing.error());
    // Entries of "mode object stage\tpath\0"; a submodule's mode is 160000.
    std::vector<std::string> paths;
    std::string_view text = *listing;
    while (!text.empty()) {
        const auto entry = take_until(text, '\0');
        if (const auto tab = entry.find('\t'); entry.starts_with("160000 ") && tab != std::string_view::npos)
            paths.emplace_back(entry.substr(tab + 1));
    }
    return paths;
}

}  // namespace

core::Result<RepositoryView> read_repository_and_submodules(const std::string& git,
                                                            const std::filesystem::path& folder,
                                                            const std::vector<std::string>& repository_options,
                                                            const std::vector<std::string>& environment,
                                                            const GitReadLimits& limits) {
    auto view = read_repository_view(git, folder, repository_options, environment, limits);
    if (!view || !view->work_tree_top) return view;
    // Repositories whose submodules are still to be read: where git runs, with
    // the options that choose the repository, and the top of its work tree.
    struct Place {
        std::filesystem::path folder;
        std::vector<std::string> options;
        std::filesystem::path top;
    };
    std::vector<Place> pending{{folder, repository_options, *view->work_tree_top}};
    std::size_t submodules = 0;
    while (!pending.empty()) {
        const Place place = std::move(pending.back());
        pending.pop_back();
        auto paths = submodule_paths(git, place.folder, place.options, environment, limits);
        if (!paths) return core::fail(paths.error());
        for (const auto& path : *paths) {
            // git enters a submodule only where it is checked out.
            const auto submodule = place.top / path;
            std::error_code error;
            const auto found = std::filesystem::symlink_status(submodule / ".git", error);
            if (found.type() == std::filesystem::file_type::not_found) continue;
            if (error) return core::fail("the submodule " + submodule.string() + " cannot be read");
            if (++submodules > kMaxSubmodules)
                return core::fail("more than " + std::to_string(kMaxSubmodules) + " submodules");
            auto inner = read_repository_view(git, submodule, {}, environment, limits);
            if (!inner) return core::fail("the submodule " + submodule.string() + ": " + inner.error());
            if (!view->key_that_asks && inner->key_that_asks)
                view->key_that_asks = *inner->key_that_asks + " (in the submodule " + submodule.string() + ")";
            for (auto& git_folder : inner->git_folders) note_git_folder(*view, std::move(git_folder));
            view->included_files.insert(view->included_files.end(), inner->included_files.begin(),
                                        inner->included_files.end());
            if (inner->work_tree_top) pending.push_back({submodule, {}, *inner->work_tree_top});
        }
    }
    return view;
}

}  // namespace engine::terminal::permissions
