#pragma once
// Commands over the terminal permission policy and the answer to an approval
// question. Every editing command saves its change over the policy file as it
// is now (permissions_store.hpp); a failed save is logged, the change stays in
// effect and the view says it is not saved. While the policy file is not
// believed, or no longer parses, only the changes that narrow what runs (Deny,
// a blocklist fragment, removing an allowlist entry) are taken, in memory; the
// others are refused with the reason.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::terminal_commands {

// {security_mode, ask_mode, allowlist [{pattern, description}], blocklist,
// default_cwd, session_allowlist, approved_commands, the kernel's boundary and
// why not, policy_distrusted_reason, unsaved_change_reason (also why a file that
// no longer parses takes no save)}; modes by display name.
core::Result<nlohmann::ordered_json> get_terminal_permissions(const Invocation& call);
// "deny", "allowlist" or "full" in any case; else "Invalid security mode: {mode}".
core::Result<nlohmann::ordered_json> set_terminal_security_mode(const Invocation& call);
core::Result<nlohmann::ordered_json> add_terminal_allowlist(const Invocation& call);
// Removes the entries and approved texts equal to the command; fails when none was there.
core::Result<nlohmann::ordered_json> remove_terminal_allowlist(const Invocation& call);
core::Result<nlohmann::ordered_json> add_terminal_blocklist(const Invocation& call);
core::Result<nlohmann::ordered_json> clear_terminal_session(const Invocation& call);
// Sets (or without `cwd` clears) the default folder; it must exist ("~/" is the home folder).
core::Result<nlohmann::ordered_json> set_terminal_default_cwd(const Invocation& call);
// Delivers the page's answer to a waiting request; an unknown id is not an error
// ({ended: true}); an answer for always that is not kept says why ({not_kept}).
core::Result<nlohmann::ordered_json> respond_terminal_approval(const Invocation& call);

}  // namespace commands::terminal_commands
