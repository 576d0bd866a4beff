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

}  // namespace engine::terminal::permissions
