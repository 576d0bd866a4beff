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
// UTC), in the table's natural order. A row that cannot be read fails the whole
// list: a NULL in any text column, or a counter (interval_length,
// keypress_count) that is NULL, not an integer, negative or 2^32 or more.
// automation_id may be NULL.
core::Result<std::vector<entity::activity_item::ActivityItem>> get_all_activity_logs(SQLite::Database& db);

}  // namespace repository::activity_log_repository
