#pragma once
// The policy file "terminal-permissions.json" in ~/.vestrel: pretty JSON, 0600 in
// a 0700 folder, written through a temporary file renamed into place. Without a
// home folder there is no file: the defaults are used and nothing is saved.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace engine::terminal::permissions {

// None when the home folder is unknown.
std::optional<std::filesystem::path> config_path();

// Keys in the order version, security_mode, ask_mode, allowlist, blocklist,
// default_cwd, approved_commands, defaults_version; the session list is never
// written. A file without defaults_version was written before the key existed,
// with every default of version 1 in view: it reads as version 1, so a version-1
// default it lacks was removed by its user and stays removed.
std::string to_file_text(const TerminalPermissions& policy);
// Strict: a missing required key, a key given twice, a wrong type or an unknown
// mode makes the text unreadable (the parser's error).
core::Result<TerminalPermissions> from_file_text(std::string_view text);

// Why the policy file is not believed now for `policy` (whose workspace a link
// into it must not lead to), as loading and saving judge it; none when it is,
// or when there is no home folder.
std::optional<std::string> distrust_now(const TerminalPermissions& policy);

// Writes the whole policy where it is read (through a link loading believes),
// after the same checks as loading; the error is the text the caller shows or
// logs. A policy whose file is not believed is never saved over it.
core::Result<void> save(const TerminalPermissions& policy);

// The policy as the first access sees it: the file with the default entries
// that are newer than it and missing appended (and saved), or the defaults when
// there is no file or it cannot be parsed. A default the user removed stays
// removed. A file that is not believed (policy_trust.hpp) fails closed, with
// a warning: the mode AskAll (Deny where it said so), its blocklist (where it
// could be read) and the default one, and `distrusted` saying why.
TerminalPermissions load();

}  // namespace engine::terminal::permissions
