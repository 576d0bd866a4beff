#include "engine/terminal/permissions/shell_values.hpp"

#include <algorithm>
#include <array>
#include <string_view>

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
    return set_by_the_shell(name) || name.starts_with("COMP_") || name.starts_with("READLINE_") ||
           name.starts_with("HIST") || std::ranges::find(kNames, name) != kNames.end();
}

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
        variables_.insert_or_assign(entry.substr(0, eq), entry.substr(eq + 1));
    }
}

std::optional<std::string> ShellValues::fallback_value(const Parameter& parameter) const {
    if (!parameter.fallback) return std::nullopt;
    // Outside double quotes the word's own "~" is the home folder.
    const std::string& fallback = *parameter.fallback;
    if (parameter.quoted || !fallback.starts_with('~')) return fallback;
    if (!home_ || (fallback.size() > 1 && fallback[1] != '/')) return std::nullopt;
    return *home_ + fallback.substr(1);
}

std::optional<std::string> ShellValues::parameter_value(const Parameter& parameter) const {
    const auto found = variables_.find(parameter.name);
    const bool set = found != variables_.end();
    const bool has_value = parameter.form.starts_with(':') ? set && !found->second.empty() : set;
    if (!set && bash_may_set(parameter.name)) return std::nullopt;
    if (parameter.form.ends_with('+')) return has_value ? fallback_value(parameter) : std::string();
    if (has_value) return found->second;
    return fallback_value(parameter);
}

void ShellValues::take_assigned_defaults(const ShellWord& word) {
    if (word.opaque) return;
    for (const auto& parameter : word.parameters) {
        if (!parameter.form.ends_with('=')) continue;
        const auto found = variables_.find(parameter.name);
        const bool set = found != variables_.end();
        if (parameter.form.starts_with(':') ? set && !found->second.empty() : set) continue;
        assign(parameter.name, bash_may_set(parameter.name) ? std::nullopt : fallback_value(parameter));
    }
}

void ShellValues::assign(const std::string& name, std::optional<std::string> value) {
    if (name == "HOME") home_ = value;
    if (value)
        variables_.insert_or_assign(name, std::move(*value));
    else
        variables_.erase(name);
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
        if (!home_) return std::nullopt;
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
