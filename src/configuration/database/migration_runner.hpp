#pragma once
// Applies the compiled-in migrations that the file has not recorded yet.

#include "core/result.hpp"

namespace SQLite {
class Database;
}

namespace configuration::database {

// The name of the runner's bookkeeping table (one row per applied version).
inline constexpr const char* migrations_table = "schema_migrations";

// Creates the bookkeeping table when missing, then runs each missing migration in
// ascending version order, each in its own transaction together with the row that
// records it. Stops at the first failure, which is rolled back.
core::Result<void> run_pending_migrations(SQLite::Database& db);

}  // namespace configuration::database
