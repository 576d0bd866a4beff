#pragma once
// Reads of the recorded-activity table. The caller holds the connection lock.

#include <vector>

#include "core/result.hpp"
#include "entity/activity_item.hpp"

namespace SQLite {
class Database;
}

namespace repository::activity_log_repository {

// The rows recorded on the current UTC day (timestamps with an offset count in
// UTC), in the table's natural order; a row that cannot be read fails the list.
core::Result<std::vector<entity::activity_item::ActivityItem>> get_all_activity_logs(SQLite::Database& db);

}  // namespace repository::activity_log_repository
