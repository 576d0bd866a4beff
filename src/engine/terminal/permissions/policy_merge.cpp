/*
 * Three-way merge of the terminal permission policy. This process's edits, measured from base to
 * ours, are replayed onto theirs, which is the file as it is now found. Scalar fields go through
 * take_if_changed, or through gives_way when a failed save must not widen the file. The three
 * lists go through merged_list, which counts how often each key occurs in the three versions and
 * decides, key by key, what to remove from theirs and what to append from ours. Changes given up
 * in the file's favour are described in the dropped list, which merged_list and merged_change fill
 * together.
 */
#include "engine/terminal/permissions/policy_merge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::terminal::permissions {
namespace {

using Positions = std::unordered_map<std::string, std::vector<std::size_t>>;

// Maps each key to the indices where it occurs, in list order: ["a","b","a"] gives a→{0,2} and
// b→{1}.
template <class Item, class KeyOf>
Positions positions(const std::vector<Item>& items, KeyOf key_of) {
    Positions found;
    for (std::size_t i = 0; i < items.size(); ++i) found[key_of(items[i])].push_back(i);
    return found;
}

// An unknown key gets a shared empty vector, so a key missing from one version counts as zero
// occurrences and nothing is inserted into the const map.
const std::vector<std::size_t>& at(const Positions& positions, const std::string& key) {
    static const std::vector<std::size_t> none;
    const auto found = positions.find(key);
    return found == positions.end() ? none : found->second;
}

// What a list's changes do to what runs, and how the user names its items.
struct ListKind {
    bool adding_widens;  // else removing does
    std::string_view item;
};

// Items are told apart by their key, and those of one key by their order.
// Paired items (the n-th of a key in base, in ours and in theirs) get
// `update(theirs, base, ours)`.
template <class Item, class KeyOf, class Update>
std::vector<Item> merged_list(const std::vector<Item>& base, const std::vector<Item>& ours,
                              std::vector<Item> theirs, KeyOf key_of, Update update, const ListKind& kind,
                              SameValue same_value, std::vector<std::string>& dropped) {
    const auto in_base = positions(base, key_of);
    const auto in_ours = positions(ours, key_of);
    const auto in_theirs = positions(theirs, key_of);
    // Positions in theirs that are left out of the result. Items are not erased while keys are
    // merged, so the indices in in_theirs stay valid.
    std::vector<bool> removed_here(theirs.size(), false);
    std::vector<std::size_t> added;  // positions in ours
    const auto merge_key = [&](const std::string& key) {
        const auto& b = at(in_base, key);
        const auto& o = at(in_ours, key);
        const auto& t = at(in_theirs, key);
        // The i-th occurrence of a key in each version is paired, up to the smallest of the three
        // counts; extra occurrences get no update.
        for (std::size_t i = 0; i < std::min({b.size(), o.size(), t.size()}); ++i)
            update(theirs[t[i]], base[b[i]], ours[o[i]]);
        // Undoing the other writer's change of this key, and so widening what the file allows.
        const bool widening_over_theirs = kind.adding_widens ? o.size() > b.size() && t.size() < b.size()
                                                             : o.size() < b.size() && t.size() > b.size();
        // Under OursWins the widening case falls through to the branches below and is applied like
        // any other change.
        if (widening_over_theirs && same_value == SameValue::WideningGivesWay) {
            const bool adding = o.size() > b.size();
            dropped.push_back(fmt::format("{} '{}' {} (the file has since {} it)", kind.item, key,
                                          adding ? "added" : "removed", adding ? "removed" : "added"));
        } else if (o.size() < b.size()) {
            // Removed here: all of them when none is left, else as many, from the end.
            const std::size_t removed = o.empty() ? t.size() : std::min(t.size(), b.size() - o.size());
            for (std::size_t i = t.size() - removed; i < t.size(); ++i) removed_here[t[i]] = true;
        } else if (o.size() > b.size()) {
            // Added here, less what the other writer added of the same.
            const std::size_t theirs_added = t.size() > b.size() ? t.size() - b.size() : 0;
            const std::size_t ours_added = o.size() - b.size();
            // Example: base 0, ours 2, theirs 1 gives ours_added 2 and theirs_added 1, so one item
            // is appended: the last of ours'.
            for (std::size_t i = o.size() - (ours_added - std::min(ours_added, theirs_added)); i < o.size();
                 ++i)
                added.push_back(o[i]);
        }
    };
    // Keys found only in theirs are not visited, so whatever the other writer added on its own is
    // kept. Keys arrive in unordered_map order, which is why added is sorted below, and why the
    // dropped messages for a list need not follow list order.
    for (const auto& [key, unused] : in_base) merge_key(key);
    for (const auto& [key, unused] : in_ours)
        if (!in_base.contains(key)) merge_key(key);

    std::vector<Item> merged;
    for (std::size_t i = 0; i < theirs.size(); ++i)
        if (!removed_here[i]) merged.push_back(std::move(theirs[i]));
    std::ranges::sort(added);
    for (const auto i : added) merged.push_back(ours[i]);
    return merged;
}

void take_uses(AllowlistEntry& theirs, const AllowlistEntry& base, const AllowlistEntry& ours) {
    if (ours.use_count != base.use_count) {
        // The delta is computed in 64 bits and clamped to the uint32_t range. Base 5, ours 8,
        // theirs 6 gives 6 + 8 − 5 = 9. Base 5, ours 0, theirs 3 gives −2, which is clamped to 0.
        const auto count = std::int64_t{theirs.use_count} + ours.use_count - base.use_count;
        theirs.use_count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, UINT32_MAX));
    }
    // std::optional orders an empty value below any set one, so max keeps whichever last use
    // exists, or the later of two.
    if (ours.last_used != base.last_used) theirs.last_used = std::max(theirs.last_used, ours.last_used);
    if (ours.added_at != base.added_at) theirs.added_at = ours.added_at;
    if (ours.description != base.description) theirs.description = ours.description;
}

// How far a mode lets commands run without a question.
int breadth(TerminalSecurityMode mode) {
    switch (mode) {
        case TerminalSecurityMode::Deny:
            return 0;
        case TerminalSecurityMode::AskAll:
            return 1;
        case TerminalSecurityMode::Allowlist:
            return 2;
        case TerminalSecurityMode::Full:
            return 3;
    }
    // An enum value outside the four cases counts as the broadest, so in a conflict it is treated
    // as widening.
    return 3;
}

std::string folder_name(const std::optional<std::string>& folder) { return folder.value_or("none"); }

template <class Value>
void take_if_changed(Value& theirs, const Value& base, const Value& ours) {
    if (ours != base) theirs = ours;
}

}  // namespace

MergedPolicy merged_change(const TerminalPermissions& base, const TerminalPermissions& ours,
                           TerminalPermissions theirs, SameValue same_value) {
    std::vector<std::string> dropped;
    // Both changed the value, and ours would widen what the file allows.
    const auto gives_way = [&](const auto& theirs_value, const auto& base_value, const auto& ours_value,
                               bool widens) {
        // When only one writer changed the value, or both set the same new value, nothing is
        // dropped and take_if_changed applies ours.
        return same_value == SameValue::WideningGivesWay && ours_value != base_value &&
               theirs_value != base_value && ours_value != theirs_value && widens;
    };
    // Example after a failed save: base AskAll, ours Full and theirs Deny gives way, and Full is
    // reported as dropped. Ours Deny over theirs Full narrows, so it is taken.
    if (gives_way(theirs.security_mode, base.security_mode, ours.security_mode,
                  breadth(ours.security_mode) > breadth(theirs.security_mode)))
        dropped.push_back(fmt::format("the security mode {} (the file now says {})",
                                      display_name(ours.security_mode), display_name(theirs.security_mode)));
    else
        take_if_changed(theirs.security_mode, base.security_mode, ours.security_mode);
    // Another folder moves where commands start and the workspace that holds them: taken as widening.
    if (gives_way(theirs.default_cwd, base.default_cwd, ours.default_cwd, true))
        dropped.push_back(fmt::format("the default folder {} (the file now says {})",
                                      folder_name(ours.default_cwd), folder_name(theirs.default_cwd)));
    else
        take_if_changed(theirs.default_cwd, base.default_cwd, ours.default_cwd);
    take_if_changed(theirs.version, base.version, ours.version);
    take_if_changed(theirs.ask_mode, base.ask_mode, ours.ask_mode);
    // Only a change made by this process is carried over, and max keeps theirs when it is already
    // higher.
    if (ours.defaults_version != base.defaults_version)
        theirs.defaults_version = std::max(theirs.defaults_version, ours.defaults_version);

    // In a text list the key is the text itself, returned by reference to avoid copies. Equal
    // strings have nothing to update.
    const auto text = [](const std::string& t) -> const std::string& { return t; };
    const auto no_update = [](std::string&, const std::string&, const std::string&) {};
    theirs.blocklist =
        merged_list(base.blocklist, ours.blocklist, std::move(theirs.blocklist), text, no_update,
                    {.adding_widens = false, .item = "the blocklist fragment"}, same_value, dropped);
    theirs.approved_commands = merged_list(
        base.approved_commands, ours.approved_commands, std::move(theirs.approved_commands), text, no_update,
        {.adding_widens = true, .item = "the command allowed always"}, same_value, dropped);
    // Allowlist entries are keyed by the exact pattern, case included, and paired entries combine
    // their uses through take_uses.
    theirs.allowlist = merged_list(
        base.allowlist, ours.allowlist, std::move(theirs.allowlist),
        [](const AllowlistEntry& e) -> const std::string& { return e.pattern; }, take_uses,
        {.adding_widens = true, .item = "the allowlist entry"}, same_value, dropped);
    return {std::move(theirs), std::move(dropped)};
}

}  // namespace engine::terminal::permissions
