/*
 * Turns a chown owner word into the account name the blocklist compares. It picks the user part
 * (or the group part when the word starts with the separator), reads it as a number or looks it up
 * by name, then maps the id back to the name the machine gives it. When no lookup succeeds it
 * falls back to the word itself, less a leading "+". Every lookup uses the reentrant
 * getpwnam_r/getgrnam_r family with a buffer of its own.
 */
#include "engine/terminal/permissions/owner_names.hpp"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace engine::terminal::permissions {
namespace {

// An entry too large for this buffer makes the _r call fail, so that lookup gives none.
constexpr std::size_t kBufferSize = 16384;

// The id a numeric owner or group word gives ("0", "+0").
std::optional<unsigned> numeric_id(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty() || !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned id = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
    // from_chars reports ids beyond unsigned's range as an error, so such a word is looked up as a
    // name instead.
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return id;
}

// The id of the account with that name on this machine.
std::optional<unsigned> named_id(const std::string& name, bool group) {
    std::vector<char> buffer(kBufferSize);
    if (group) {
        struct group entry {};
        struct group* found = nullptr;
        if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            return found->gr_gid;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            return found->pw_uid;
    }
    return std::nullopt;
}

// The name this machine gives the id first.
std::optional<std::string> account_name(unsigned id, bool group) {
    std::vector<char> buffer(kBufferSize);
    if (group) {
        struct group entry {};
        struct group* found = nullptr;
        if (::getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    }
    return std::nullopt;
}

}  // namespace

std::string owner_name(std::string_view owner) {
    // chown's older "USER.GROUP" when no account has the whole word as its name.
    auto separator = owner.find(':');
    // ":" is taken first; "." splits only when no user has the whole word as its name, so
    // "root.wheel" yields account "root".
    if (separator == std::string_view::npos && !named_id(std::string(owner), false)) separator = owner.find('.');
    // A word starting with ":" or "." names only a group; with no separator, substr(0, npos) keeps
    // the whole word.
    const bool group_only = separator == 0;
    const std::string account(group_only ? owner.substr(1) : owner.substr(0, separator));
    auto id = numeric_id(account);
    if (!id) id = named_id(account, group_only);
    if (id)
        if (auto name = account_name(*id, group_only)) return *name;
    // An unknown name or an id with no account stays as written, so "+5" and "5" still compare
    // alike.
    return account.starts_with('+') ? account.substr(1) : account;
}

}  // namespace engine::terminal::permissions
