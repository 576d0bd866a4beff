#pragma once
// What paths a word of a command line may name when it runs: bash's brace
// alternatives, each with a leading "~" made the home folder, and a path
// resolved through its links as the kernel resolves it.
//
//   brace_alternatives("{a.txt,~/x}", "/home/me")  // -> ["a.txt", "/home/me/x"]
//   physical_path("/ws/link/..")                  // -> the folder above where link leads

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::terminal::permissions {

// Every word bash makes of `text` by brace expansion ("{a,b}" groups, nested or
// in sequence; a "{x}" or a sequence "{1..3}" is left as written), in order, with a leading
// "~" or "~/" of each made `home`. None when an alternative starts with "~" and
// the home folder is unknown or another user's ("~user").
std::optional<std::vector<std::string>> brace_alternatives(const std::string& text,
                                                          const std::optional<std::string>& home);

// `path` (made absolute) with every link followed, a dangling one too (what is
// written through it is made where it leads), and ".." taken after the link
// before it; the parts that do not exist kept as written. None when the links
// loop or cannot be read.
std::optional<std::filesystem::path> physical_path(const std::filesystem::path& path);

}  // namespace engine::terminal::permissions
