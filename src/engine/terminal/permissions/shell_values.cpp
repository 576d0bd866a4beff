#include "engine/terminal/permissions/shell_values.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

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

// What a parameter may stand for without paying the budget: a usual path.
constexpr std::size_t kFreeValueBytes = 256;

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
        if (eq == std::string::npos) continue;
        // bash turns on the options BASHOPTS names as it starts.
        if (entry.starts_with("BASHOPTS=") && entry.find("lastpipe", eq) != std::string::npos)
            lastpipe_may_be_on_ = true;
        if (set_by_the_shell(std::string_view(entry).substr(0, eq))) continue;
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

std::size_t ShellValues::copy_bytes() const {
    return held_bytes_ - std::min(held_bytes_, environment_bytes_) + folder_bytes();
}

ShellValues ShellValues::nothing_known() const {
    ShellValues nothing;
    nothing.budget_ = budget_;
    return nothing;
}

ShellValues ShellValues::copy_within_bound() const {
    if (!budget_ || budget_->charge(copy_bytes())) return *this;
    return nothing_known();
}

void ShellValues::may_instead_hold(const ShellValues& other) {
    if (budget_ && !budget_->charge(copy_bytes() + other.folder_bytes())) {
        *this = nothing_known();
        return;
    }
    std::vector<std::string> differing;
    for (const auto& [name, value] : variables_) {
        const auto theirs = other.variables_.find(name);
        if (theirs == other.variables_.end() || theirs->second != value) differing.push_back(name);
    }
    for (const auto& name : differing) set_variable(name, std::nullopt);
    if (home_ != other.home_) home_.reset();
    if (pwd_assigned_ != other.pwd_assigned_) {
        pwd_assigned_ = true;
        set_variable("PWD", std::nullopt);
    }
    lastpipe_may_be_on_ = lastpipe_may_be_on_ || other.lastpipe_may_be_on_;
    folders_may_instead_be(other);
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
    // Its elements are the folder stack's entries.
    if (name == "DIRSTACK") forget_folder_stack();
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
