#pragma once
// The text of the policy file "terminal-permissions.json": pretty JSON with
// the keys in a fixed order, read strictly.
//
//   auto policy = TRY(from_file_text(text));

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace engine::terminal::permissions {

// Keys in the order version, security_mode, ask_mode, allowlist, blocklist,
// default_cwd, approved_commands, defaults_version; the session list is never
// written. A file without defaults_version was written before the key existed,
// with every default of version 1 in view: it reads as version 1, so a version-1
// default it lacks was removed by its user and stays removed.
std::string to_file_text(const TerminalPermissions& policy);
// Strict: a missing required key, a key given twice, a wrong type or an unknown
// mode makes the text unreadable (the parser's error).
core::Result<TerminalPermissions> from_file_text(std::string_view text);

// Appends the default entries newer than the policy has seen whose pattern
// (ignoring case) its list lacks; the policy has seen them all afterwards. How
// many were appended.
std::size_t merge_new_default_entries(TerminalPermissions& policy);

}  // namespace engine::terminal::permissions
