#pragma once
// The terminal permission policy: which shell commands the agent may run without
// asking. One process-wide record (see permissions_store.hpp), kept in
// ~/.vestrel/terminal-permissions.json (see permissions_file.hpp).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

enum class TerminalSecurityMode { Deny, Allowlist, AskAll, Full };
enum class AskMode { Off, OnMiss, Always };

// "Deny", "Allowlist", "AskAll", "Full"; the file spells them in lower case.
std::string_view display_name(TerminalSecurityMode mode);
std::string_view display_name(AskMode mode);
std::string_view file_text(TerminalSecurityMode mode);
std::string_view file_text(AskMode mode);
std::optional<TerminalSecurityMode> security_mode_from_file_text(std::string_view text);
std::optional<AskMode> ask_mode_from_file_text(std::string_view text);

struct AllowlistEntry {
    std::string pattern;
    std::int64_t added_at = 0;  // milliseconds since the Unix epoch
    std::optional<std::int64_t> last_used;
    std::uint32_t use_count = 0;
    std::optional<std::string> description;

    // Added now, never used.
    static AllowlistEntry make(std::string pattern);
    static AllowlistEntry with_description(std::string pattern, std::string description);

    bool operator==(const AllowlistEntry&) const = default;
};

// What a command word runs, as the gate resolved it.
struct CommandTarget {
    std::string word;                          // the command word ("ls", "/usr/bin/git")
    std::optional<std::string> resolved_path;  // the file it runs, when one was found
    // A builtin, or the very file the bare name gives on the search path: only
    // then does a pattern without a slash cover the word.
    bool is_bare_name = false;
};

// Whether the allowlist pattern covers the command word. Patterns with a slash
// compare with the resolved path (a leading "~/" is the home folder); others with
// the word's last component. "*" pieces match in order, unanchored; "a**b" is a
// prefix and a suffix. Case is ignored.
bool pattern_matches(std::string_view pattern, const CommandTarget& target);

// Raised whenever a release adds default allowlist entries.
inline constexpr std::uint32_t kDefaultsVersion = 1;

struct TerminalPermissions {
    std::uint32_t version = 1;
    TerminalSecurityMode security_mode = TerminalSecurityMode::Allowlist;
    AskMode ask_mode = AskMode::OnMiss;
    std::vector<AllowlistEntry> allowlist;
    std::vector<std::string> blocklist;
    std::optional<std::string> default_cwd;
    // Exact command texts the user allowed always.
    std::vector<std::string> approved_commands;
    // The defaults this policy has seen: a default entry missing from it was
    // removed by the user unless it is newer than that.
    std::uint32_t defaults_version = kDefaultsVersion;
    // Exact command texts the user allowed for the life of the process; never stored.
    std::set<std::string> session_allowlist;
    // Why the policy file is not believed: then every command that is not
    // blocked asks, and nothing is saved over the file. Never stored.
    std::optional<std::string> distrusted;
    // Why the policy file, changed since it was last read, could not be read
    // again (it does not parse): this policy stays in effect, only changes that
    // narrow what runs are taken, and nothing is saved over the file. Never stored.
    std::optional<std::string> unreadable;
    // Why the last change is not in the file (a save that failed, or a file not
    // believed); none once a save went through. Never stored.
    std::optional<std::string> unsaved;
    // Which changes whose save failed gave way to values the file was given
    // since; none once a later change is saved. Never stored.
    std::optional<std::string> dropped;

    // Version 1, mode Allowlist, ask mode OnMiss, the default lists.
    static TerminalPermissions defaults();
    // The 89 default entries, stamped now.
    static std::vector<AllowlistEntry> default_allowlist();
    // The default entries added after defaults version `seen`, stamped now.
    static std::vector<AllowlistEntry> default_allowlist_since(std::uint32_t seen);
    static std::vector<std::string> default_blocklist();

    // The program a blocklist fragment matched in the command (logged), or none;
    // see blocklist.hpp for how fragments match. `start_folder`: where the line
    // starts, when known.
    std::optional<std::string> blocked_program(std::string_view command, const ShellValues& values,
                                               const std::optional<std::string>& start_folder = std::nullopt) const;
    // The exact text was allowed always or for this session.
    bool is_approved(std::string_view command) const;
    // `why` the policy is not all in the file, then the changes dropped; none
    // when neither is known.
    std::optional<std::string> not_in_file(const std::optional<std::string>& why) const;
    // Why no change that could widen what runs is taken now (the file is not
    // believed, or does not parse); none when changes are taken.
    const std::optional<std::string>& widening_refused() const {
        return distrusted ? distrusted : unreadable;
    }
};

}  // namespace engine::terminal::permissions
