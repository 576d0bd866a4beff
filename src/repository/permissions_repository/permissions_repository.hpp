#pragma once
// The allow entry of each installed application (table `permissions`, keyed by
// the application's path). Every function takes the locked connection.

#include <string>
#include <vector>

#include "core/result.hpp"
#include "entity/permission.hpp"

namespace SQLite {
class Database;
}

namespace repository::permissions_repository {

// Inserts the entry unless one exists for the same path (the user's choice stays).
core::Result<void> insert_permission(SQLite::Database& conn, const entity::permission::Permission& permission);

// Changes only `allow`; a path without a row changes nothing and is no error.
core::Result<void> update_permission(SQLite::Database& conn, const std::string& app_path, bool allow);

// Every entry in the table's row order; a row whose `allow` is not an integer
// fails the whole call.
core::Result<std::vector<entity::permission::Permission>> get_permissions(SQLite::Database& conn);

}  // namespace repository::permissions_repository
