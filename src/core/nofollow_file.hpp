#pragma once
// Writing files without being led elsewhere by symbolic links: every component
// below a trusted base folder is opened without following links, and the content
// reaches its name through a temporary file renamed into place, so a reader never
// sees half a file and a link at the final name is replaced, not followed.
//
//   auto folder = TRY(core::open_folder_beneath(workspace, "notes/2024", 0777));
//   TRY_VOID(core::replace_file_in(folder, "todo.txt", text));

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace core {

// Opens `base` (links followed: it is the caller's own folder), then each
// component of `relative` without following links. With `create_mode` a missing
// folder is created with that mode (before the umask). A link on the way fails
// ("link is a symbolic link, which is not followed"); so does "..".
Result<UniqueFd> open_folder_beneath(const std::filesystem::path& base, const std::filesystem::path& relative,
                                     std::optional<mode_t> create_mode);

// Writes `content` as the file `name` in the open folder. With `fixed_mode` the
// file gets exactly that mode; without, a replaced regular file keeps its mode
// and a new one gets 0666 before the umask.
Result<void> replace_file_in(const UniqueFd& folder, const std::string& name, std::string_view content,
                             std::optional<mode_t> fixed_mode = std::nullopt);

}  // namespace core
