#include "engine/terminal/permissions/shell_values.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <utility>

#include "engine/terminal/permissions/word_paths.hpp"

namespace engine::terminal::permissions {
namespace {

// Variables bash sets or changes itself, whatever the environment says.
bool set_by_the_shell(std::string_view name) {
    constexpr std::array<std::string_view, 5> kNames = {"PWD", "OLDPWD", "SHLVL", "_", "IFS"};
    return name.starts_with("BASH") || std::ranges::find(kNames, name) != kNames.end();
}

// Variables bash may give a value when the environment gives none: missing
// from the environment, they are not known to be unset.
bool bash_may_set(std::string_view name) {
    constexpr auto kNames = std::to_array<std::string_view>(
        {"COLUMNS", "DIRSTACK",  "EPOCHREALTIME", "EPOCHSECONDS", "EUID",     "FUNCNAME", "GROUPS",
         "HOSTNAME", "HOSTTYPE", "LINENO",        "LINES",        "MACHTYPE", "MAILCHECK", "OPTARG",
         "OPTERR",  "OPTIND",    "OSTYPE",        "PATH",         "PIPESTATUS", "PPID",   "PS1",
         "PS2",     "PS4",       "RANDOM",        "REPLY",        "SECONDS",  "SHELL",    "SHELLOPTS",
         "SRANDOM", "TERM",      "UID",           "COPROC"});
    return set_by_the_shell(name) || name == "0" || name.starts_with("COMP_") ||
           name.starts_with("READLINE_") || name.starts_with("HIST") ||
           std::ranges::find(kNames, name) != kNames.end();
}

// As long as a path may be: no absolute path names a deeper folder.
constexpr std::size_t kMaxPathBytes = PATH_MAX;
// What a parameter may stand for without paying the budget: a usual path.
constexpr std::size_t kFreeValueBytes = 256;
// Each `cd` that may fail may double the folders a line may be in; past this
// many the reading does not follow.
constexpr std::size_t kMaxPossibleFolders = 64;

// "${NAME:offset:length}" of an ASCII value (bash counts characters); none
// where bash fails (a length that ends before the offset).
std::optional<std::string_view> substring(std::string_view value, const Parameter& parameter) {
    if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(value.size());
    const auto from = parameter.offset < 0 ? size + parameter.offset : parameter.offset;
    if (from < 0 || from > size) return std::string_view{};
    auto to = size;
    if (parameter.length) to = *parameter.length < 0 ? size + *parameter.length : std::min(size, from + *parameter.length);
    if (to < from) return std::nullopt;
    return value.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// "${NAME%word}" and its kin, the word matching only itself.
std::string_view trimmed(std::string_view value, const Parameter& parameter) {
    const std::string_view word = parameter.word ? *parameter.word : std::string_view{};
    if (parameter.form.starts_with('%')) {
        if (value.ends_with(word)) value.remove_suffix(word.size());
    } else if (value.starts_with(word)) {
        value.remove_prefix(word.size());
    }
    return value;
}

std::size_t entry_bytes(std::string_view name, std::string_view value) { return name.size() + value.size(); }

// Word splitting or globbing would change an unquoted value like this.
bool changes_unquoted(std::string_view value) {
    return value.empty() || value.find_first_of(" \t\n*?[") != std::string_view::npos;
}

}  // namespace

ShellValues::ShellValues(const std::vector<std::string>& environment, std::optional<std::string> home)
    : home_(std::move(home)) {
    for (const auto& entry : environment) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos || set_by_the_shell(std::string_view(entry).substr(0, eq))) continue;
        set_variable(entry.substr(0, eq), entry.substr(eq + 1));
    }
    environment_bytes_ = held_bytes_;
}

void ShellValues::set_variable(const std::string& name, std::optional<std::string> value) {
    if (const auto found = variables_.find(name); found != variables_.end()) {
        held_bytes_ -= entry_bytes(found->first, found->second);
        variables_.erase(found);
    }
    if (!value) return;
    held_bytes_ += entry_bytes(name, *value);
    variables_.emplace(name, std::move(*value));
}

std::optional<std::string_view> ShellValues::variable(std::string_view name) const {
    if (name == "PWD" && !pwd_assigned_)
        return folders_.size() == 1 && !folder_unknown_ ? std::optional<std::string_view>(folders_.front())
                                                          : std::nullopt;
    const auto found = variables_.find(name);
    return found == variables_.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

bool ShellValues::pays_for(std::size_t value_bytes, std::size_t written_bytes) const {
    const auto free = std::max(kFreeValueBytes, written_bytes);
    return !budget_ || value_bytes <= free || budget_->charge(value_bytes - free);
}

ShellValues ShellValues::copy_within_bound() const {
    if (!budget_) return *this;
    auto bytes = held_bytes_ - std::min(held_bytes_, environment_bytes_);
    for (const auto& folder : folders_) bytes += folder.size();
    if (previous_)
        for (const auto& folder : previous_->folders) bytes += folder.size();
    if (budget_->charge(bytes)) return *this;
    ShellValues nothing;
    nothing.budget_ = budget_;
    return nothing;
}

std::optional<std::string> ShellValues::folder() const {
    if (folders_.size() != 1 || folder_unknown_) return std::nullopt;
    return folders_.front();
}

void ShellValues::start_in(std::string folder) {
    folders_ = {std::move(folder)};
    folder_unknown_ = false;
}

void ShellValues::enter_previous_folder() {
    if (!previous_) return enter_folder(std::nullopt);
    set_variable("PWD", std::nullopt);
    pwd_assigned_ = false;
    auto previous = std::exchange(*previous_, PossibleFolders{std::move(folders_), folder_unknown_});
    folders_ = std::move(previous.folders);
    folder_unknown_ = previous.unknown;
}

void ShellValues::enter_folder(const std::optional<std::string>& path) {
    set_variable("PWD", std::nullopt);
    pwd_assigned_ = false;
    // Where the cd fails the shell stays where it was, and "cd -" may go back there.
    if (!path) {
        previous_ = PossibleFolders{folders_, true};
        folder_unknown_ = true;
        return;
    }
    const bool absolute = path->starts_with('/');
    std::vector<std::string> from = absolute ? std::vector<std::string>{"/"} : folders_;
    std::vector<std::string> next;
    bool next_unknown = !absolute && folder_unknown_;
    auto keep = [&](std::string folder) {
        if (std::ranges::find(next, folder) == next.end()) next.push_back(std::move(folder));
    };
    bool may_fail = false;
    for (auto& folder : from) {
        std::string moved = folder;
        if (budget_ && !budget_->charge_lookup(moved.size() + path->size())) {
            folder_unknown_ = true;
            return;
        }
        move_lexically(moved, *path);
        // Asked of the kernel directly: a path object would split every candidate into its parts.
        struct stat status {};
        if (moved.size() > kMaxPathBytes || ::stat(moved.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            may_fail = true;
            if (!absolute) keep(folder);
            if (moved.size() > kMaxPathBytes) continue;
        }
        keep(std::move(moved));
    }
    if (absolute && may_fail) {
        for (const auto& folder : folders_) keep(folder);
        next_unknown = next_unknown || folder_unknown_;
    }
    if (next.size() > kMaxPossibleFolders) {
        if (budget_) budget_->cut_short("more folders than the reading follows after changes of folder that may fail");
        next.clear();
        next_unknown = true;
    }
    // "cd -" goes back to where the line was before, or, where this cd may have failed, where it was before
    // that too.
    PossibleFolders before{std::exchange(folders_, std::move(next)),
                           std::exchange(folder_unknown_, next_unknown)};
    if (may_fail) {
        before.unknown = before.unknown || !previous_ || previous_->unknown;
        for (auto& folder : previous_ ? previous_->folders : std::vector<std::string>{})
            if (std::ranges::find(before.folders, folder) == before.folders.end())
                before.folders.push_back(std::move(folder));
        if (before.folders.size() > kMaxPossibleFolders) {
            before.folders.resize(kMaxPossibleFolders);
            before.unknown = true;
        }
    }
    previous_ = std::move(before);
}

std::optional<std::string> ShellValues::fallback_value(const Parameter& parameter) const {
    if (!parameter.word) return std::nullopt;
    // Outside double quotes the word's own "~" is the home folder.
    const std::string& fallback = *parameter.word;
    if (parameter.quoted || !fallback.starts_with('~')) return fallback;
    if (!home_ || (fallback.size() > 1 && fallback[1] != '/')) return std::nullopt;
    return *home_ + fallback.substr(1);
}

std::optional<std::string> ShellValues::parameter_value(const Parameter& parameter) const {
    const auto value = variable(parameter.name);
    if (!value && bash_may_set(parameter.name)) return std::nullopt;
    const std::string_view form = parameter.form;
    std::optional<std::string_view> taken;
    if (form == ":") {
        taken = substring(value.value_or(""), parameter);
    } else if (form.starts_with('%') || form.starts_with('#')) {
        taken = trimmed(value.value_or(""), parameter);
    } else {
        const bool has_value = form.starts_with(':') ? value && !value->empty() : value.has_value();
        if (form.ends_with('+')) return has_value ? fallback_value(parameter) : std::string();
        if (!has_value) return fallback_value(parameter);
        taken = value;
    }
    if (!taken || !pays_for(taken->size(), parameter.size)) return std::nullopt;
    return std::string(*taken);
}

void ShellValues::take_assigned_defaults(const ShellWord& word) {
    if (word.opaque) return;
    for (const auto& parameter : word.parameters) {
        if (!parameter.form.ends_with('=')) continue;
        const auto value = variable(parameter.name);
        if (parameter.form.starts_with(':') ? value && !value->empty() : value.has_value()) continue;
        assign(parameter.name, bash_may_set(parameter.name) ? std::nullopt : fallback_value(parameter));
    }
}

void ShellValues::assign(const std::string& name, std::optional<std::string> value) {
    if (name == "HOME") home_ = value;
    if (name == "PWD") pwd_assigned_ = true;
    set_variable(name, std::move(value));
}

std::optional<WordValue> ShellValues::value_of(const ShellWord& word) const {
    if (word.opaque) return std::nullopt;
    std::string text;
    std::size_t from = 0;
    for (const auto& parameter : word.parameters) {
        auto value = parameter_value(parameter);
        if (!value) return std::nullopt;
        if (!parameter.quoted && changes_unquoted(*value)) return std::nullopt;
        text.append(word.value, from, parameter.at - from);
        text += *value;
        from = parameter.at + parameter.size;
    }
    text.append(word.value, from);
    if (word.tilde) {
        if (!home_ || !pays_for(home_->size(), 1)) return std::nullopt;
        text.replace(0, 1, *home_);
    }
    return WordValue{std::move(text), word.globs};
}

std::optional<std::string> ShellValues::literal_value_of(const ShellWord& word) const {
    auto value = value_of(word);
    if (!value || value->globs) return std::nullopt;
    return std::move(value->text);
}

}  // namespace engine::terminal::permissions
