#include "engine/terminal/executor/child_environment.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/permissions/git_configuration.hpp"

extern char** environ;

namespace engine::terminal::executor {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kFixed = {{
    {"PYTHONUNBUFFERED", "1"},
    {"NODE_NO_WARNINGS", "1"},
    {"FORCE_COLOR", "1"},
    {"TERM", "xterm-256color"},
    {"CI", "true"},
    {"GIT_TERMINAL_PROMPT", "0"},
    {"NPM_CONFIG_YES", "true"},
    {"PIP_NO_INPUT", "1"},
    {"CARGO_TERM_PROGRESS_WHEN", "always"},
    {"HOMEBREW_NO_AUTO_UPDATE", "1"},
}};

bool left_out(std::string_view name) {
    return name == "BASH_ENV" || name == "ENV" || name == "CDPATH" || name.starts_with("BASH_FUNC_");
}

}  // namespace

ChildEnvironment child_environment(const std::optional<std::map<std::string, std::string>>& extra,
                                   const ChildSettings& settings) {
    // Later values replace earlier ones; the order of first appearance is kept.
    std::vector<std::pair<std::string, std::string>> vars;
    auto set = [&](std::string_view name, std::string_view value) {
        for (auto& [n, v] : vars)
            if (n == name) {
                v = value;
                return;
            }
        vars.emplace_back(name, value);
    };
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || left_out(entry.substr(0, eq))) continue;
        set(entry.substr(0, eq), entry.substr(eq + 1));
    }
    for (auto [name, value] : kFixed) set(name, value);
    if (extra)
        for (const auto& [name, value] : *extra)
            if (!left_out(name)) set(name, value);
    // Last, so that nothing before undoes them.
    if (settings.git_programs_switched_off)
        for (const auto& [name, value] : permissions::git_environment({vars.begin(), vars.end()})) set(name, value);
    if (settings.temp_folder) set("TMPDIR", *settings.temp_folder);

    ChildEnvironment env;
    std::string path;
    for (const auto& [name, value] : vars) {
        if (name == "PATH") path = value;
        if (name == "HOME" && value.starts_with('/')) env.home = value;
    }
    env.search_path = permissions::child_search_path(path);
    set("PATH", permissions::search_path_text(env.search_path));
    for (const auto& [name, value] : vars) env.entries.push_back(name + "=" + value);
    return env;
}

}  // namespace engine::terminal::executor
