#include "engine/terminal/permissions/owner_names.hpp"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace engine::terminal::permissions {
namespace {

// The id a numeric owner or group word gives ("0", "+0").
std::optional<unsigned> numeric_id(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty() || !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned id = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return id;
}

std::optional<std::string> account_name(unsigned id, bool group) {
    std::vector<char> buffer(16384);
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
    const auto colon = owner.find(':');
    const bool group_only = colon == 0;
    const auto part = group_only ? owner.substr(1) : owner.substr(0, colon);
    if (auto id = numeric_id(part))
        if (auto name = account_name(*id, group_only)) return *name;
    return std::string(part.starts_with('+') ? part.substr(1) : part);
}

}  // namespace engine::terminal::permissions
