/*
 * Builds the default terminal policy and answers its checks: the mode names in both spellings,
 * freshly stamped allowlist entries, whether an allowlist pattern covers a command word, blocklist
 * hits and exact-text approvals. The default allowlist table tags each entry with the defaults
 * version that added it, so a stored policy can be handed only the entries newer than what it has
 * seen. pattern_matches normalizes the pattern and its subject (trimming, home expansion, lower
 * case) before it picks one of three comparisons: prefix and suffix, pieces in order, or equality.
 */
#include "engine/terminal/permissions/terminal_permissions.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "core/clock.hpp"
#include "core/home_folder.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/permissions/blocklist.hpp"
#include "engine/terminal/permissions/module_log.hpp"

namespace engine::terminal::permissions {
namespace {

// Stamps come from core::clock(), so whatever clock that returns sets added_at, truncated to whole
// milliseconds.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch())
        .count();
}

// `since` is compared with a policy's defaults_version: an entry is handed out only when since >
// seen, so an entry at 1 reaches a policy that has seen 0 but not one that has seen 1.
struct DefaultEntry {
    std::string_view pattern;
    std::string_view description;
    std::uint32_t since = 1;  // the defaults version that added it
};

// default_allowlist() returns the entries in this order, each stamped at the time of that call.
constexpr std::array<DefaultEntry, 89> kDefaultAllowlist = {{
    {"ls", "List directory contents"},
    {"pwd", "Print working directory"},
    {"cat", "Show file contents"},
    {"head", "Show the first lines of a file"},
    {"tail", "Show the last lines of a file"},
    {"less", "View file contents"},
    {"more", "View file contents"},
    {"wc", "Count lines, words and bytes"},
    {"file", "Determine file type"},
    {"stat", "Show file status"},
    {"find", "Find files"},
    {"locate", "Find files by name"},
    {"which", "Locate a command"},
    {"whereis", "Locate a command's files"},
    {"type", "Describe a command"},
    {"grep", "Search text"},
    {"awk", "Process text"},
    {"sed", "Edit text streams"},
    {"sort", "Sort lines"},
    {"uniq", "Filter repeated lines"},
    {"cut", "Cut columns from lines"},
    {"tr", "Translate characters"},
    {"diff", "Compare files"},
    {"cmp", "Compare files byte by byte"},
    {"echo", "Print text"},
    {"date", "Show the date"},
    {"cal", "Show a calendar"},
    {"uname", "Show system information"},
    {"hostname", "Show the host name"},
    {"whoami", "Show the current user"},
    {"id", "Show user and group ids"},
    {"env", "Show environment variables"},
    {"printenv", "Print environment variables"},
    {"df", "Show disk space"},
    {"du", "Show disk usage"},
    {"free", "Show memory usage"},
    {"top", "Show processes"},
    {"htop", "Show processes interactively"},
    {"ps", "List processes"},
    {"uptime", "Show system uptime"},
    {"git", "Version control"},
    {"node", "Node.js runtime"},
    {"npm", "Node package manager"},
    {"npx", "Run Node packages"},
    {"yarn", "Yarn package manager"},
    {"pnpm", "pnpm package manager"},
    {"bun", "Bun runtime"},
    {"python", "Python interpreter"},
    {"python3", "Python 3 interpreter"},
    {"pip", "Python package installer"},
    {"pip3", "Python 3 package installer"},
    {"cargo", "Rust package manager"},
    {"rustc", "Rust compiler"},
    {"go", "Go toolchain"},
    {"make", "Build with makefiles"},
    {"cmake", "CMake build system"},
    {"claude", "Claude CLI - AI coding assistant"},
    {"codex", "OpenAI Codex CLI"},
    {"aider", "Aider - AI pair programming"},
    {"copilot", "GitHub Copilot CLI"},
    {"bash", "Bash shell"},
    {"sh", "POSIX shell"},
    {"zsh", "Z shell"},
    {"ping", "Check network reachability"},
    {"nslookup", "DNS lookup"},
    {"dig", "DNS lookup"},
    {"host", "DNS lookup"},
    {"tar", "Archive files"},
    {"gzip", "Compress files"},
    {"gunzip", "Decompress files"},
    {"zip", "Create zip archives"},
    {"unzip", "Extract zip archives"},
    {"dir", "List directory contents (Windows)"},
    {"cd", "Change directory"},
    {"mkdir", "Create directories"},
    {"rmdir", "Remove empty directories"},
    {"copy", "Copy files (Windows)"},
    {"move", "Move files (Windows)"},
    {"del", "Delete files (Windows)"},
    {"ren", "Rename files (Windows)"},
    {"where", "Locate a command (Windows)"},
    {"set", "Show/set environment variables"},
    {"cls", "Clear screen (Windows)"},
    {"tree", "Show a directory tree"},
    {"cp", "Copy files"},
    {"mv", "Move files"},
    {"rm", "Remove files"},
    {"touch", "Create files or update their times"},
    {"powershell", "PowerShell"},
}};

// Copied in order into each new policy by default_blocklist(); how a fragment matches a command is
// decided by find_blocking_fragment.
constexpr std::array<std::string_view, 21> kDefaultBlocklist = {
    "rm -rf /",       "rm -rf ~",      "rm -rf /*",       "rm -rf ~/*",    "rm -rf $HOME",  "sudo rm -rf",
    "mkfs",           "dd if=",        "> /dev/sd",       "> /dev/nvme",   ":(){ :|:& };:", "history -c",
    "> /etc/passwd",  "> /etc/shadow", "curl * | sh",     "curl * | bash", "wget * | sh",   "wget * | bash",
    "chmod -R 777 /", "chmod 777 /",   "chown -R root /",
};

// One row per enumerator: `display` is the capitalized name shown to people, `file_text` the
// lower-case spelling stored in the policy file.
template <class Mode>
struct ModeNames {
    Mode mode;
    std::string_view display;
    std::string_view file_text;
};

// Holds all four TerminalSecurityMode enumerators, so names_of finds a row for each of them.
constexpr std::array<ModeNames<TerminalSecurityMode>, 4> kSecurityModes = {{
    {TerminalSecurityMode::Deny, "Deny", "deny"},
    {TerminalSecurityMode::Allowlist, "Allowlist", "allowlist"},
    {TerminalSecurityMode::AskAll, "AskAll", "askall"},
    {TerminalSecurityMode::Full, "Full", "full"},
}};

// Holds all three AskMode enumerators.
constexpr std::array<ModeNames<AskMode>, 3> kAskModes = {{
    {AskMode::Off, "Off", "off"},
    {AskMode::OnMiss, "OnMiss", "onmiss"},
    {AskMode::Always, "Always", "always"},
}};

// Dereferences the find result without comparing it to end, so it relies on every enumerator
// having a row in the table.
template <class Mode, std::size_t N>
const ModeNames<Mode>& names_of(const std::array<ModeNames<Mode>, N>& table, Mode mode) {
    return *std::ranges::find(table, mode, &ModeNames<Mode>::mode);
}

// The match is exact and case-sensitive: "deny" gives Deny, while "Deny" or " deny" give none.
template <class Mode, std::size_t N>
std::optional<Mode> value_of(const std::array<ModeNames<Mode>, N>& table, std::string_view file_text) {
    auto it = std::ranges::find(table, file_text, &ModeNames<Mode>::file_text);
    return it == table.end() ? std::nullopt : std::optional(it->mode);
}

// Keeps what follows the last '/' or '\\': "/usr/bin/git" gives "git". A word that ends in a
// separator, such as "bin/", has an empty tail and is returned whole.
std::string_view last_component(std::string_view word) {
    auto slash = word.find_last_of("/\\");
    auto name = slash == std::string_view::npos ? word : word.substr(slash + 1);
    return name.empty() ? word : name;
}

}  // namespace

std::string_view display_name(TerminalSecurityMode mode) { return names_of(kSecurityModes, mode).display; }
std::string_view display_name(AskMode mode) { return names_of(kAskModes, mode).display; }
std::string_view file_text(TerminalSecurityMode mode) { return names_of(kSecurityModes, mode).file_text; }
std::string_view file_text(AskMode mode) { return names_of(kAskModes, mode).file_text; }

std::optional<TerminalSecurityMode> security_mode_from_file_text(std::string_view text) {
    return value_of(kSecurityModes, text);
}

std::optional<AskMode> ask_mode_from_file_text(std::string_view text) { return value_of(kAskModes, text); }

AllowlistEntry AllowlistEntry::make(std::string pattern) {
    return AllowlistEntry{.pattern = std::move(pattern),
                          .added_at = now_ms(),
                          .last_used = std::nullopt,
                          .use_count = 0,
                          .description = std::nullopt};
}

AllowlistEntry AllowlistEntry::with_description(std::string pattern, std::string description) {
    auto entry = make(std::move(pattern));
    entry.description = std::move(description);
    return entry;
}

bool pattern_matches(std::string_view raw_pattern, const CommandTarget& target) {
    std::string pattern(core::utf8::trim(raw_pattern));
    if (pattern.empty()) return false;
    // "~/" is replaced only when core::home_folder() yields a folder; otherwise the literal "~/"
    // stays in the pattern and is compared as written.
    if (pattern.size() >= 2 && pattern.starts_with("~/"))
        if (auto home = core::home_folder()) pattern = (*home / pattern.substr(2)).string();

    std::string subject;
    // A slash anywhere in the pattern, after home expansion, selects path matching. The subject
    // falls back to the typed word when no file was resolved.
    if (pattern.find_first_of("/\\") != std::string::npos) {
        subject = target.resolved_path.value_or(target.word);
    } else {
        // A pattern without a slash never covers a word that is not a bare name, such as "./ls".
        if (!target.is_bare_name) return false;
        subject = std::string(last_component(target.word));
    }
    // Both sides are lowered after the subject is chosen, so every comparison below ignores case.
    pattern = core::utf8::to_lower(pattern);
    subject = core::utf8::to_lower(subject);

    if (auto stars = pattern.find("**");
        stars != std::string::npos && (pattern.size() >= 3 || pattern == "**")) {
        const std::string_view prefix = std::string_view(pattern).substr(0, stars);
        const std::string_view suffix = std::string_view(pattern).substr(stars + 2);
        // A second "**" in the suffix skips this rule and falls through to the single-star
        // matching below.
        if (suffix.find("**") == std::string_view::npos)
            return subject.starts_with(prefix) && subject.ends_with(suffix);
    }
    // Any other star goes to pieces_in_order, which the header describes as unanchored pieces that
    // match in order.
    if (pattern.find('*') != std::string::npos) return pieces_in_order(pattern, subject);
    // With no star at all, the pattern must equal the subject exactly once both are lowered.
    return pattern == subject;
}

TerminalPermissions TerminalPermissions::defaults() {
    TerminalPermissions policy;
    policy.allowlist = default_allowlist();
    policy.blocklist = default_blocklist();
    return policy;
}

std::vector<AllowlistEntry> TerminalPermissions::default_allowlist() { return default_allowlist_since(0); }

// Each call builds new entries stamped with now_ms(), so two calls give different added_at values.
// A `seen` of kDefaultsVersion or more gives an empty list.
std::vector<AllowlistEntry> TerminalPermissions::default_allowlist_since(std::uint32_t seen) {
    std::vector<AllowlistEntry> entries;
    for (const auto& [pattern, description, since] : kDefaultAllowlist)
        if (since > seen)
            entries.push_back(AllowlistEntry::with_description(std::string(pattern), std::string(description)));
    return entries;
}

std::vector<std::string> TerminalPermissions::default_blocklist() {
    return {kDefaultBlocklist.begin(), kDefaultBlocklist.end()};
}

std::optional<std::string> TerminalPermissions::blocked_program(std::string_view command,
                                                                const ShellValues& values,
                                                                const std::optional<std::string>& start_folder) const {
    // The blocklist is searched first; the warning below names both the matched fragment and the
    // whole command before the program is returned.
    auto match = find_blocking_fragment(blocklist, command, values, start_folder);
    if (!match) return std::nullopt;
    logger()->warn("Command blocked by pattern '{}': {}", match->fragment, command);
    return std::move(match->program);
}

// Both lookups compare the exact text, with no trimming or case folding, so "ls " is not approved
// by an approval of "ls".
bool TerminalPermissions::is_approved(std::string_view command) const {
    return session_allowlist.contains(std::string(command)) ||
           std::ranges::find(approved_commands, command) != approved_commands.end();
}

std::optional<std::string> TerminalPermissions::not_in_file(const std::optional<std::string>& why) const {
    // When both are set, they are joined with "; ": a why of "save failed" and a dropped of "x"
    // give "save failed; x". Otherwise the result is whichever one is set, or none.
    if (why && dropped) return *why + "; " + *dropped;
    return why ? why : dropped;
}

}  // namespace engine::terminal::permissions
