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

std::optional<WordValue> ShellValues::value_of(const ShellWord& word) const {
    if (word.opaque) return std::nullopt;
    std::string text;
    std::size_t from = 0;
    for (const auto& parameter : word.parameters) {
        auto found = variables_.find(parameter.name);
        if (found == variables_.end()) return std::nullopt;
        if (!parameter.quoted && changes_unquoted(found->second)) return std::nullopt;
        text.append(word.value, from, parameter.at - from);
        text += found->second;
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
