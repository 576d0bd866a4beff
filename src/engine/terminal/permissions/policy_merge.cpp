#include "engine/terminal/permissions/policy_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::terminal::permissions {
namespace {

using Positions = std::unordered_map<std::string, std::vector<std::size_t>>;

template <class Item, class KeyOf>
Positions positions(const std::vector<Item>& items, KeyOf key_of) {
    Positions found;
    for (std::size_t i = 0; i < items.size(); ++i) found[key_of(items[i])].push_back(i);
    return found;
}

const std::vector<std::size_t>& at(const Positions& positions, const std::string& key) {
    static const std::vector<std::size_t> none;
    const auto found = positions.find(key);
    return found == positions.end() ? none : found->second;
}

// Items are told apart by their key, and those of one key by their order.
// Paired items (the n-th of a key in base, in ours and in theirs) get
// `update(theirs, base, ours)`.
template <class Item, class KeyOf, class Update>
std::vector<Item> merged_list(const std::vector<Item>& base, const std::vector<Item>& ours,
                              std::vector<Item> theirs, KeyOf key_of, Update update) {
    const auto in_base = positions(base, key_of);
    const auto in_ours = positions(ours, key_of);
    const auto in_theirs = positions(theirs, key_of);
    std::vector<bool> dropped(theirs.size(), false);
    std::vector<std::size_t> added;  // positions in ours
    const auto merge_key = [&](const std::string& key) {
        const auto& b = at(in_base, key);
        const auto& o = at(in_ours, key);
        const auto& t = at(in_theirs, key);
        for (std::size_t i = 0; i < std::min({b.size(), o.size(), t.size()}); ++i)
            update(theirs[t[i]], base[b[i]], ours[o[i]]);
        if (o.size() < b.size()) {
            // Removed here: all of them when none is left, else as many, from the end.
            const std::size_t removed = o.empty() ? t.size() : std::min(t.size(), b.size() - o.size());
            for (std::size_t i = t.size() - removed; i < t.size(); ++i) dropped[t[i]] = true;
        } else if (o.size() > b.size()) {
            // Added here, less what the other writer added of the same.
            const std::size_t theirs_added = t.size() > b.size() ? t.size() - b.size() : 0;
            const std::size_t ours_added = o.size() - b.size();
            for (std::size_t i = o.size() - (ours_added - std::min(ours_added, theirs_added)); i < o.size();
                 ++i)
                added.push_back(o[i]);
        }
    };
    for (const auto& [key, unused] : in_base) merge_key(key);
    for (const auto& [key, unused] : in_ours)
        if (!in_base.contains(key)) merge_key(key);

    std::vector<Item> merged;
    for (std::size_t i = 0; i < theirs.size(); ++i)
        if (!dropped[i]) merged.push_back(std::move(theirs[i]));
    std::ranges::sort(added);
    for (const auto i : added) merged.push_back(ours[i]);
    return merged;
}

void take_uses(AllowlistEntry& theirs, const AllowlistEntry& base, const AllowlistEntry& ours) {
    if (ours.use_count != base.use_count) {
        const auto count = std::int64_t{theirs.use_count} + ours.use_count - base.use_count;
        theirs.use_count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, UINT32_MAX));
    }
    if (ours.last_used != base.last_used) theirs.last_used = std::max(theirs.last_used, ours.last_used);
    if (ours.added_at != base.added_at) theirs.added_at = ours.added_at;
    if (ours.description != base.description) theirs.description = ours.description;
}

template <class Value>
void take_if_changed(Value& theirs, const Value& base, const Value& ours) {
    if (ours != base) theirs = ours;
}

}  // namespace

TerminalPermissions merged_change(const TerminalPermissions& base, const TerminalPermissions& ours,
                                  TerminalPermissions theirs) {
    take_if_changed(theirs.version, base.version, ours.version);
    take_if_changed(theirs.security_mode, base.security_mode, ours.security_mode);
    take_if_changed(theirs.ask_mode, base.ask_mode, ours.ask_mode);
    take_if_changed(theirs.default_cwd, base.default_cwd, ours.default_cwd);
    if (ours.defaults_version != base.defaults_version)
        theirs.defaults_version = std::max(theirs.defaults_version, ours.defaults_version);

    const auto text = [](const std::string& t) -> const std::string& { return t; };
    const auto no_update = [](std::string&, const std::string&, const std::string&) {};
    theirs.blocklist =
        merged_list(base.blocklist, ours.blocklist, std::move(theirs.blocklist), text, no_update);
    theirs.approved_commands = merged_list(base.approved_commands, ours.approved_commands,
                                           std::move(theirs.approved_commands), text, no_update);
    theirs.allowlist = merged_list(
        base.allowlist, ours.allowlist, std::move(theirs.allowlist),
        [](const AllowlistEntry& e) -> const std::string& { return e.pattern; }, take_uses);
    return theirs;
}

}  // namespace engine::terminal::permissions
