/*
 * Builds the folder list a terminal child searches from a PATH value, finds a bare command name on
 * it, recognizes bash builtins and compares files by identity. child_search_path makes the list
 * that find_on_search_path walks in order and search_path_text joins back into one value; lookups
 * stat the filesystem when called, following links.
 */
#include "engine/terminal/permissions/command_lookup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace engine::terminal::permissions {
namespace {

// Appended after the variable's own entries, each only when missing, so they always come last.
constexpr std::array<std::string_view, 6> kFixedFolders = {
    "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"};

// bash 5's builtins, sorted.
constexpr std::array<std::string_view, 61> kBuiltins = {
    ".",       ":",       "[",       "alias",    "bg",      "bind",     "break",     "builtin",  "caller",
    "cd",      "command", "compgen", "complete", "compopt", "continue", "declare",   "dirs",     "disown",
    "echo",    "enable",  "eval",    "exec",     "exit",    "export",   "false",     "fc",       "fg",
    "getopts", "hash",    "help",    "history",  "jobs",    "kill",     "let",       "local",    "logout",
    "mapfile", "popd",    "printf",  "pushd",    "pwd",     "read",     "readarray", "readonly", "return",
    "set",     "shift",   "shopt",   "source",   "suspend", "test",     "times",     "trap",     "true",
    "type",    "typeset", "ulimit",  "umask",    "unalias", "unset",    "wait"};

// stat follows links, so a link to an executable regular file counts; access tests execute
// permission with the process's real ids.
bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> child_search_path(std::string_view path_variable) {
    std::vector<std::string> folders;
    while (true) {
        auto colon = path_variable.find(':');
        auto entry = path_variable.substr(0, colon);
        // Only absolute entries are kept, each at its first position: "/a:rel::/a:/b" gives /a,
        // /b, then the fixed folders.
        if (entry.starts_with('/') && std::ranges::find(folders, entry) == folders.end())
            folders.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        path_variable.remove_prefix(colon + 1);
    }
    for (auto folder : kFixedFolders)
        if (std::ranges::find(folders, folder) == folders.end()) folders.emplace_back(folder);
    return folders;
}

std::string search_path_text(const std::vector<std::string>& folders) {
    std::string text;
    // An empty list gives "", and no separator trails.
    for (const auto& folder : folders) text += (text.empty() ? "" : ":") + folder;
    return text;
}

std::optional<std::string> find_on_search_path(std::string_view name,
                                               const std::vector<std::string>& folders) {
    // A name holding a slash is not searched, and an empty name finds nothing.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    for (const auto& folder : folders) {
        std::string candidate = folder + "/" + std::string(name);
        if (executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

// binary_search needs kBuiltins to stay sorted; an entry out of order may be missed.
bool is_shell_builtin(std::string_view name) { return std::ranges::binary_search(kBuiltins, name); }

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Equal device and inode means one file; if either stat fails the answer is false.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace engine::terminal::permissions
