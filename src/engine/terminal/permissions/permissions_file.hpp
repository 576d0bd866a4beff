#pragma once
// The policy file "terminal-permissions.json" in ~/.vestrel (its text:
// policy_format.hpp): 0600 in a 0700 folder, read with its trust judged
// (policy_trust.hpp) and saved where it is read. Every save holds a write lock
// on the file beside it (its name with ".lock", 0600) while it reads the file
// and writes what it makes of that reading through a temporary file renamed
// into place, so the saves of several processes (and threads) never
// interleave and none writes over a change it has not read. Without a home
// folder there is no file: the defaults are used and nothing is saved.
//
//   auto written = TRY(save_over([&](PolicyReading now) { return merged(now); }, &in_effect));

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/file_identity.hpp"
#include "core/result.hpp"
#include "engine/terminal/permissions/policy_format.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace engine::terminal::permissions {

// None when the home folder is unknown.
std::optional<std::filesystem::path> config_path();
// The lock the saves hold, beside the file where it lies (its links
// followed); none without a home folder or while that folder is missing.
std::optional<std::filesystem::path> save_lock_path();

// The policy file as read now.
struct PolicyReading {
    std::optional<TerminalPermissions> policy;   // what it holds, where it parses
    std::optional<std::string> parse_error;      // why it does not
    std::optional<std::string> distrusted;       // why it is not believed (the whole sentence)
    std::optional<core::FileIdentity> identity;  // none when there is no file
};

// `in_effect`: a policy whose workspace a link to the file must not lie in,
// besides the workspace the file itself names.
PolicyReading read_policy(const TerminalPermissions* in_effect = nullptr);

// What a file that is not believed gives, with a warning: every command that
// is not blocked asks (in the mode Deny, where it said so, none runs), under
// its blocklist (where it could be read) and the default one. None of its
// values that could widen what runs is taken, its default folder included.
TerminalPermissions failed_closed(const PolicyReading& reading);

struct SaveOptions {
    // How long a save waits for the save of another process to end.
    std::chrono::milliseconds lock_wait{2000};
    // Called before each step of a save (and each system call of taking the
    // lock), with its number from 0: a test delays the save there.
    std::function<void(int step)> before_step;
};

// What a save writes, made from the file as read under the lock; an error
// writes nothing and is the save's error.
using SaveSettle = std::function<core::Result<TerminalPermissions>(PolicyReading)>;

// Saves where the file is read (through a link loading believes), after the
// same checks as loading, holding the lock: a file not believed is never
// written over. The identity of the file written; the error is the text the
// caller shows or logs.
core::Result<core::FileIdentity> save_over(const SaveSettle& settle, const TerminalPermissions* in_effect,
                                           const SaveOptions& options = {});

}  // namespace engine::terminal::permissions
