/*
 * Derives the changes that narrow a policy from two versions of it, and applies one such change to
 * a policy. Texts are compared as multisets, so a text listed twice before and once after yields
 * one change.
 */
#include "engine/terminal/permissions/narrowing_change.hpp"

#include <algorithm>
#include <unordered_map>

namespace engine::terminal::permissions {

// Deny and Block return true even when nothing new results: a fragment already listed is pushed
// again.
bool NarrowingChange::apply_to(TerminalPermissions& policy) const {
    switch (kind) {
        case Kind::Deny:
            policy.security_mode = TerminalSecurityMode::Deny;
            return true;
        case Kind::Block:
            policy.blocklist.push_back(text);
            return true;
        case Kind::Unallow:
            // Removes every allowlist entry with that pattern and every equal approved command;
            // the result is true when the summed count is above zero.
            return std::erase_if(policy.allowlist,
                                 [&](const AllowlistEntry& e) { return e.pattern == text; }) +
                       std::erase(policy.approved_commands, text) >
                   0;
    }
    return false;
}

namespace {

// The occurrences of texts of `before` beyond as many as `after` holds of each.
std::vector<std::string> lessened(const std::vector<std::string>& before,
                                  const std::vector<std::string>& after) {
    // Example: with before {a, a, b} and after {a}, the second a and the b find no count left,
    // giving {a, b}.
    std::unordered_map<std::string_view, long> left;
    for (const auto& text : after) ++left[text];
    std::vector<std::string> gone;
    for (const auto& text : before)
        if (left[text]-- == 0) gone.push_back(text);
    return gone;
}

std::vector<std::string> patterns_of(const std::vector<AllowlistEntry>& entries) {
    std::vector<std::string> patterns;
    for (const auto& entry : entries) patterns.push_back(entry.pattern);
    return patterns;
}

}  // namespace

std::vector<NarrowingChange> narrowing_changes(const TerminalPermissions& before,
                                               const TerminalPermissions& after) {
    std::vector<NarrowingChange> changes;
    if (after.security_mode == TerminalSecurityMode::Deny &&
        before.security_mode != TerminalSecurityMode::Deny)
        changes.push_back({.kind = NarrowingChange::Kind::Deny});
    // The arguments are swapped here: texts of after beyond before's counts are the added
    // fragments.
    for (auto& fragment : lessened(after.blocklist, before.blocklist))
        changes.push_back({.kind = NarrowingChange::Kind::Block, .text = std::move(fragment)});
    // Removed allowlist patterns come before removed approved commands.
    for (const auto& gone : {lessened(patterns_of(before.allowlist), patterns_of(after.allowlist)),
                             lessened(before.approved_commands, after.approved_commands)})
        for (const auto& text : gone)
            changes.push_back({.kind = NarrowingChange::Kind::Unallow, .text = text});
    return changes;
}

}  // namespace engine::terminal::permissions
