/*
 * Builds a terminal child's environment in layers, each written through one setter that replaces a
 * name's value in place or appends it, so a later layer wins while the first appearance fixes the
 * order. Our own variables come first, filtered, then a default SHELL, the fixed variables, the
 * caller's extras, git's switched-off settings and TMPDIR. PATH is rebuilt last from the filtered
 * search path, and HOME is taken only when absolute.
 */
#include "engine/terminal/executor/child_environment.hpp"

#include <algorithm>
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

// Where the desktop's services listen (message buses, key agents, display
// servers, container engines, terminal multiplexers, editors' remote
// control): a confined command is not told, on top of being refused the
// UNIX-domain sockets most of them use.
constexpr std::array<std::string_view, 27> kServiceAddresses = {
    "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "AT_SPI_BUS_ADDRESS",
    "SSH_AUTH_SOCK",            "SSH_AGENT_PID",           "GPG_AGENT_INFO",       "GNOME_KEYRING_CONTROL",
    "DISPLAY",                  "WAYLAND_DISPLAY",         "WAYLAND_SOCKET",       "XAUTHORITY",
    "PULSE_SERVER",             "PIPEWIRE_REMOTE",         "DOCKER_HOST",          "CONTAINER_HOST",
    "NOTIFY_SOCKET",            "LISTEN_FDS",              "LISTEN_PID",           "LISTEN_FDNAMES",
    "TMUX",                     "STY",                     "KITTY_LISTEN_ON",      "VSCODE_IPC_HOOK_CLI",
    "NVIM",                     "NVIM_LISTEN_ADDRESS",     "EMACS_SOCKET_NAME",
};

bool left_out(std::string_view name) {
    return name == "BASH_ENV" || name == "ENV" || name == "CDPATH" || name.starts_with("BASH_FUNC_");
}

// After links, as the kernel would find it.
bool lies_within(const std::filesystem::path& folder, const std::filesystem::path& outer) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(folder, error);
    const auto top = std::filesystem::weakly_canonical(outer, error);
    // A folder lies within when its path relative to the outer one is neither empty nor begins
    // with ".."; "/w/bin" against "/w" gives "bin", and "/w" against itself gives ".", both
    // within.
    const auto relative = (error ? folder : resolved).lexically_relative(top);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

ChildEnvironment child_environment(const std::optional<std::map<std::string, std::string>>& extra,
                                   const ChildSettings& settings) {
    // Later values replace earlier ones; the order of first appearance is kept.
    std::vector<std::pair<std::string, std::string>> vars;
    auto set = [&](std::string_view name, std::string_view value) {
        // The linear search keeps each name once; a repeated name gets the new value without
        // moving.
        for (auto& [n, v] : vars)
            if (n == name) {
                v = value;
                return;
            }
        vars.emplace_back(name, value);
    };
    auto kept = [&](std::string_view name) {
        return !left_out(name) &&
               !(settings.service_addresses_removed && std::ranges::find(kServiceAddresses, name) != kServiceAddresses.end());
    };
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        // An entry without '=' has no value and is skipped.
        if (eq == std::string_view::npos || !kept(entry.substr(0, eq))) continue;
        set(entry.substr(0, eq), entry.substr(eq + 1));
    }
    // Set only when our environment has none, so a SHELL of our own is kept; the fixed variables
    // then override any inherited ones of the same name.
    if (std::ranges::none_of(vars, [](const auto& var) { return var.first == "SHELL"; })) set("SHELL", kCommandShell);
    for (auto [name, value] : kFixed) set(name, value);
    if (extra)
        for (const auto& [name, value] : *extra)
            if (kept(name)) set(name, value);
    // Last, so that nothing before undoes them.
    if (settings.git_programs_switched_off)
        for (const auto& [name, value] : permissions::git_environment({vars.begin(), vars.end()})) set(name, value);
    if (settings.temp_folder) set("TMPDIR", *settings.temp_folder);

    ChildEnvironment env;
    std::string path;
    for (const auto& [name, value] : vars) {
        // Without a PATH the search path is built from an empty string.
        if (name == "PATH") path = value;
        if (name == "HOME" && value.starts_with('/')) env.home = value;
    }
    env.search_path = permissions::child_search_path(path);
    if (settings.search_path_without)
        std::erase_if(env.search_path, [&](const std::string& folder) {
            return lies_within(folder, *settings.search_path_without);
        });
    set("PATH", permissions::search_path_text(env.search_path));
    for (const auto& [name, value] : vars) env.entries.push_back(name + "=" + value);
    return env;
}

}  // namespace engine::terminal::executor
