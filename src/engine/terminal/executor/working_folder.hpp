#pragma once
// The folder a terminal command starts in, and the folder remembered for the
// next one (LAST_TERMINAL_CWD).

#include <optional>
#include <string>

namespace engine::terminal::executor {

// The first of: the requested folder (a relative one inside the workspace), the
// remembered folder, the workspace folder. None when there is no home folder to
// put the workspace in.
std::optional<std::string> choose_start_folder(const std::optional<std::string>& requested);

// Remembers the start folder, then the target of a leading "cd X &&" or "cd X;"
// of the command when that folder exists.
void remember_folders(const std::string& command, const std::optional<std::string>& start_folder);

}  // namespace engine::terminal::executor
