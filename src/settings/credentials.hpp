#pragma once
// Where a credential's value lives. With a secret store active the store keeps
// it and its row (a settings row, a token column) holds `secret_mask`; without
// one the row holds the value itself, inside the private database file. An
// empty row means not set. So whether a credential is set is read from the row
// alone, without asking the store.
//
// `resolve` and `store` may wait on the secret store (a D-Bus call of up to its
// time limit): call them without holding the connection lock, and not on the UI
// thread. Secrets read are cached (secret_cache).

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace settings::credentials {

// What the page is shown of a set credential, and what the row of a credential
// kept in the secret store holds. Written back, it means "unchanged".
inline constexpr std::string_view secret_mask = "••••••••";

// The row of a credential the user cleared while no secret store answered: not
// set, and the store may still keep the old secret. The next start that reaches
// a store removes the secret there and empties the row; until then the row
// stays cleared, and only an empty row (one that never held a value) is filled
// from the store.
inline constexpr std::string_view cleared_mark = "••••••••cleared";

// What the page is shown for a credential whose row holds `stored`: the mask
// when set, the empty text when not.
std::string masked(std::string_view stored);

// The value of credential `name` whose row holds `stored`. Fails when the
// secret store keeps it but cannot be read; that is not "unset".
core::Result<std::string> resolve(const std::string& name, const std::string& stored);

// What the secret store keeps under `name`; none when it keeps nothing there.
// Fails when no store is active or it cannot be read.
core::Result<std::optional<std::string>> kept_secret(const std::string& name);

// Removes `name` from the active secret store, if one is active, whatever the
// row says: a secret left behind by an earlier session goes too.
core::Result<void> remove_secret(const std::string& name);

// Saves `value` as credential `name`, whose row holds `stored`, and gives what
// the row is to hold from now; none when `value` is the mask (nothing changes).
// The empty text removes the credential (a credential not set needs no call to
// the store; without a store the row gets `cleared_mark`). A secret store that
// fails fails the save: the value never falls back into the row.
core::Result<std::optional<std::string>> store(const std::string& name, const std::string& value,
                                               std::string_view stored);

}  // namespace settings::credentials
