#pragma once
// Brings the credential rows in line with the active secret store at start,
// while the connection is still setup's alone (no lock is held, so the secret
// store may be called between statements).

#include "core/result.hpp"

namespace SQLite {
class Database;
}

namespace settings::credential_migration {

// With a secret store active: a credential that a start without one left in its
// row moves into the store, one cleared without a store is removed from it, and
// an empty row (never set) whose credential an earlier version kept in the
// store gets the mark that it is set. Stops at the first
// failure of the store. Returns how many rows changed; without a store, none.
core::Result<int> move_credentials_to_secret_store(SQLite::Database& db);

}  // namespace settings::credential_migration
