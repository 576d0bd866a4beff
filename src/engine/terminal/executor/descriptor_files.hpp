#pragma once
// The file a command reached when it opened a descriptor by its path
// ("/dev/fd/3", "/dev/stdout"): what the line's own redirections made of that
// descriptor, where they made a file of it. Only targets written out plainly
// count; a descriptor a pipe made, or one the command got as it started, is no
// file the line names.
//
//   files_behind_descriptors("echo x 3<../f.txt >/dev/fd/3")    // -> {3: {"../f.txt"}, 1: {"../f.txt"}}

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace engine::terminal::executor {

// For each descriptor, every file (as the line wrote it) that a command of the
// line may have had open as that descriptor when it, or one of its own
// redirections, opened the descriptor's path.
using DescriptorFiles = std::map<int, std::set<std::string>>;
DescriptorFiles files_behind_descriptors(std::string_view line);

}  // namespace engine::terminal::executor
