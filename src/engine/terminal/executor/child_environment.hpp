#pragma once
// The environment of a terminal child, and the two values of it the gate judges
// with: the search path (our PATH without relative or empty entries, then the
// fixed folders) and HOME. Variables that would run code before the command
// (BASH_ENV, ENV, exported functions) or move a `cd` (CDPATH) are left out. A
// command that runs without a question runs git with the settings that run
// programs switched off (git_configuration.hpp); one the user approved, and the
// coding agent, run the user's git as it is. A confined command is not told
// where the desktop's services listen (the session bus, key agents, the
// display, container engines and the like). Without a SHELL of our own the
// shell that runs commands is named, so that it need not look the user up (a
// lookup that would try the name-service cache's socket).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::terminal::executor {

// The shell every terminal command runs in.
inline constexpr std::string_view kCommandShell = "/bin/bash";

struct ChildEnvironment {
    std::vector<std::string> entries;  // NAME=value
    std::vector<std::string> search_path;
    std::optional<std::string> home;
};

struct ChildSettings {
    bool git_programs_switched_off = true;
    std::optional<std::string> temp_folder;  // TMPDIR, over everything else
    // Where the desktop's services listen is left out (a confined command).
    bool service_addresses_removed = false;
    // The search path leaves out the folders inside this one (after links).
    std::optional<std::filesystem::path> search_path_without;
};

// Our environment, then the fixed variables, then `extra` over them, then the
// settings, then PATH.
ChildEnvironment child_environment(const std::optional<std::map<std::string, std::string>>& extra,
                                   const ChildSettings& settings = {});

}  // namespace engine::terminal::executor
