#pragma once
// This process's change to the policy, applied to the file as another writer
// left it. The change is what tells `ours` (what the process holds now) from
// `base` (the file as the process last read or wrote it); everything else is
// taken from `theirs` (the file as it is now), so a value this process did not
// change is never written back over one changed meanwhile.
//
// Where both changed the same value, this process's change wins as a rule: it
// is applied again over every later reading of the file until a save puts it
// there. Changes whose save failed (SameValue::WideningGivesWay) win only where
// they narrow what runs: one that would widen what the file now allows (a mode
// that asks less, another default folder, an allowlist entry the file has
// since removed, a blocklist fragment it has since added again) gives way to
// the file's value and is dropped, named in `dropped`.
//
// Per field: the modes, the default folder and the versions as this process
// set them; a blocklist fragment or approved text it added is added (once, if
// the other writer added it too), one it removed is removed; an allowlist entry
// (known by its pattern) it added is appended, one it removed stays removed,
// and its uses are added to the other writer's (the later last use kept). An
// entry the other writer removed stays removed, whatever this process did with
// it meanwhile. Fields that are never stored are left as in `theirs`.
//
//   auto saved = merged_change(last_read, in_memory, read_now).policy;

#include <string>
#include <vector>

#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace engine::terminal::permissions {

// Which change holds where both writers changed the same value.
enum class SameValue { OursWins, WideningGivesWay };

struct MergedPolicy {
    TerminalPermissions policy;
    // This process's changes given up for the file's values, as the user
    // would name them ("the security mode Full (the file now says Deny)").
    std::vector<std::string> dropped;
};

MergedPolicy merged_change(const TerminalPermissions& base, const TerminalPermissions& ours,
                           TerminalPermissions theirs, SameValue same_value = SameValue::OursWins);

}  // namespace engine::terminal::permissions
