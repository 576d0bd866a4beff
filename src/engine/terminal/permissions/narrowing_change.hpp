#pragma once
// A change to the policy that can only narrow what runs: the mode Deny, a new
// blocklist fragment, or the removal of an allowlist entry (with the exact
// texts approved always under that pattern). Such a change is taken even while
// the policy file is not believed, and applied again to the file's next
// reading (permissions_store.hpp).
//
//   const NarrowingChange change{.kind = NarrowingChange::Kind::Block, .text = "shutdown"};
//   if (!change.apply_to(policy)) ...  // it changed nothing

#include <string>
#include <vector>

#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace engine::terminal::permissions {

struct NarrowingChange {
    enum class Kind { Deny, Block, Unallow };
    Kind kind = Kind::Deny;
    std::string text;  // the fragment blocked, or the pattern whose entries go

    // False when it changed nothing: no entry had the pattern (byte for byte).
    bool apply_to(TerminalPermissions& policy) const;
};

// The changes from `before` to `after` that narrow what runs (the mode set to
// Deny, fragments added, patterns and approved texts removed), to be kept in
// effect over a policy that fails closed.
std::vector<NarrowingChange> narrowing_changes(const TerminalPermissions& before,
                                               const TerminalPermissions& after);

}  // namespace engine::terminal::permissions
