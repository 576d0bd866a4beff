#pragma once
// The line the model reads after a confined command failed because the
// boundary refused something, and only then. A refused UNIX-domain socket is
// known from the helper's report; a refused name-service cache probe (which
// user and host name lookups make and quietly get over) only counts when the
// command also reported a refusal that names no path. A refused change is
// known from the paths the command's error lines name with "Permission denied",
// "Operation not permitted" or "Read-only file system" (in any letter case; the
// last from the read-only view outside the workspace), quoted or ending the field
// before it: one counts when it lies outside every writable folder and the
// file's own modes would have let the user read and write it (or, for a path
// that does not exist, create it in the nearest existing folder), so the
// refusal can only have come from the boundary. A read the modes refuse, or a
// write they would refuse anyway, gets no line. A relative path is taken from
// the folder the command started in; paths are named as the command spelled
// them (cut to a readable length), and judged where their links lead. A word
// longer than a path or a file name may be is no path. A descriptor's path
// ("/dev/fd/3", "/dev/stdout") stands for the file the line's own
// redirections made of that descriptor. A refused path in the program's own
// places, which the read-only view hides from commands, is told as such, read
// or change, whatever the modes say. The cost grows with the output's length
// alone, and nothing throws.
//
//   if (auto note = boundary_note({.stderr_text = err, .start_folder = dir, .writable = folders}))

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::terminal::executor {

struct BoundaryFacts {
    int unix_sockets_refused = 0;   // from the helper's report
    int lookup_probes_refused = 0;  // likewise
    std::string_view command_line;  // for what its redirections made of a descriptor
    std::string_view stdout_text;
    std::string_view stderr_text;
    std::filesystem::path start_folder;
    std::vector<std::string> writable;  // physical folders (and devices) the command could change
    std::vector<std::string> hidden;    // physical places of the program's own, hidden from the command
};

std::optional<std::string> boundary_note(const BoundaryFacts& facts);

}  // namespace engine::terminal::executor
