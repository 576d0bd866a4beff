#pragma once
// The agent's workspace folder: where terminal commands start by default and
// inside which commands and model-chosen files may write without asking. It is
// the policy's default_cwd, else "Vestrel" in the home folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::terminal::permissions {

// "~" or "~/rest" with the home folder in its place; other texts unchanged.
std::string expand_home(std::string_view path);

// The folder, created 0700 when it is the default one and missing. Fails when
// no default_cwd is set and the home folder is unknown.
core::Result<std::filesystem::path> workspace_folder();

// The workspace as the boundary holds it: the folder with every link resolved
// when the policy was loaded or its default_cwd changed, not at each command,
// which may re-point a link on the way. A folder that does not exist yet is
// resolved as far as it exists, and again at the next call.
core::Result<std::filesystem::path> resolved_workspace_folder();

}  // namespace engine::terminal::permissions
