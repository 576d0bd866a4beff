#pragma once
// Where a command word leads: the search path a terminal child gets, lookup of
// a name on it as bash does, and bash's builtins (which run whatever PATH says).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::terminal::permissions {

// The child's search path: the absolute entries of `path_variable` (relative and
// empty ones would make the folder a command starts in decide what runs), then
// the fixed folders it lacks.
std::vector<std::string> child_search_path(std::string_view path_variable);
std::string search_path_text(const std::vector<std::string>& folders);

// The first executable regular file called `name` in the folders.
std::optional<std::string> find_on_search_path(std::string_view name,
                                               const std::vector<std::string>& folders);

bool is_shell_builtin(std::string_view name);

// Both paths name the same existing file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace engine::terminal::permissions
