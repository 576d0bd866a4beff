#pragma once
// What paths a word of a command line may name when it runs: bash's brace
// alternatives, each with a leading "~" made the home folder, and a path
// resolved through its links as the kernel resolves it.
//
//   brace_alternatives("{a.txt,~/x}", "/home/me")  // -> ["a.txt", "/home/me/x"]
//   physical_path("/ws/link/..")                  // -> the folder above where link leads
//   std::string folder = "/ws"; move_lexically(folder, "../x/./y");  // folder: "/x/y"
//   moved_lexically("/ws", "a/../b")                                   // -> "/ws/b"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/reading_budget.hpp"

namespace engine::terminal::permissions {

// Every word bash makes of `text` by brace expansion ("{a,b}" groups, nested or
// in sequence; a "{x}" or a sequence "{1..3}" is left as written), in order, with a leading
// "~" or "~/" of each made `home`. None when an alternative starts with "~" and
// the home folder is unknown or another user's ("~user"), or when `budget`
// cannot pay for the words (groups multiply them).
std::optional<std::vector<std::string>> brace_alternatives(const std::string& text,
                                                          const std::optional<std::string>& home,
                                                          ReadingBudget* budget = nullptr);

// `path` (made absolute) with every link followed, a dangling one too (what is
// written through it is made where it leads), and ".." taken after the link
// before it; the parts that do not exist kept as written. None when the links
// loop or cannot be read, when it or a link is longer than a path may be or
// holds a longer name than a file may have, or when `budget` cannot pay for
// the lookups.
std::optional<std::filesystem::path> physical_path(const std::filesystem::path& path,
                                                   ReadingBudget* budget = nullptr);

// Moves `folder` (absolute and lexically normal: no ".", ".." or empty parts, no
// "/" at the end but the root's) by `path` as `cd` moves without following links:
// from "/" when `path` is absolute, "." and empty parts dropped, ".." dropping
// the part before it. It stays lexically normal. The work is in proportion to
// `path` and to the parts dropped, not to the whole folder.
void move_lexically(std::string& folder, std::string_view path);

// `folder` moved by `path` as move_lexically moves it, in a string of its own
// allocated once: a long folder moved by many paths costs one copy of it each.
std::string moved_lexically(std::string_view folder, std::string_view path);

}  // namespace engine::terminal::permissions
