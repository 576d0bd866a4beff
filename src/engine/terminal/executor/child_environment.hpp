#pragma once
// The environment of a terminal child, and the two values of it the gate judges
// with: the search path (our PATH without relative or empty entries, then the
// fixed folders) and HOME. Variables that would run code before the command
// (BASH_ENV, ENV, exported functions) or move a `cd` (CDPATH) are left out, and
// git runs with the settings that run programs switched off (git_configuration.hpp).

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::terminal::executor {

struct ChildEnvironment {
    std::vector<std::string> entries;  // NAME=value
    std::vector<std::string> search_path;
    std::optional<std::string> home;
};

// Our environment, then the fixed variables, then `extra` over them, then PATH.
ChildEnvironment child_environment(const std::optional<std::map<std::string, std::string>>& extra);

}  // namespace engine::terminal::executor
