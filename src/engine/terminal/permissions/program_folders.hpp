#pragma once
// Where programs keep their own state outside the workspace, kept as data beside
// the policy: a confined command that runs one of these programs may write
// there, and no other command may. The coding agents need their configuration,
// sessions and caches in the home folder to work at all.
//
//   own_state_paths("claude")  // -> {".claude/", ".claude.json", ...}

#include <span>
#include <string_view>

namespace engine::terminal::permissions {

// Paths relative to the home folder; a folder ends with "/" (made when missing),
// anything else names a file (writable when it exists). None for other programs.
std::span<const std::string_view> own_state_paths(std::string_view program);

}  // namespace engine::terminal::permissions
