#pragma once
// The recorded-activity table: rows written by the recorder and the keyboard
// monitor, read back for the activity views and the processing of a recording.
// The caller holds the connection lock.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// Inserts one row (every column bound by name, automation_id NULL when the item
// has none); returns the number of rows inserted.
core::Result<int> save_activity_item(SQLite::Database& db, const entity::activity_item::ActivityItem& item);

// The automation's rows, oldest first (text order of `timestamp`), read as
// strictly as get_all_activity_logs.
core::Result<std::vector<entity::activity_item::ActivityItem>> get_activity_logs_by_automation_id(
    SQLite::Database& db, std::int64_t automation_id);

// Whether the recorder wrote any row for the automation (the rows are not read).
core::Result<bool> has_activity_for_automation(SQLite::Database& db, std::int64_t automation_id);

// One saved document in the history: its row id, window title and date of entry.
struct ActivityHistoryEntry {
    std::int64_t id = 0;
    std::string window_title;
    std::string dateofentry;
};

// Saved documents, latest date of entry (text order) first, skipping the
// removed ones (empty title or date).
core::Result<std::vector<ActivityHistoryEntry>> get_activity_history(SQLite::Database& db,
                                                                     std::uint64_t offset,
                                                                     std::uint64_t limit);

// The document's title and its text laid out as "Document Title: {title}\nDate
// of Entry: {date}\n\n{edited text}"; none when no row has that id.
core::Result<std::optional<std::pair<std::string, std::string>>> get_activity_full_text_by_id(
    SQLite::Database& db, std::int64_t id);

// Blanks the document's date, title, application and texts, which takes it out
// of the history; the row stays. True when a row was changed (also a blank one).
core::Result<bool> delete_activity(SQLite::Database& db, std::int64_t id);

}  // namespace repository::activity_log_repository
