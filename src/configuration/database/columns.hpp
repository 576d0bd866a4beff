#pragma once
// Column probes and the columns that some operations add at run time to files
// made by older builds. Table and column names come only from the constants here,
// never from data.

#include <string_view>

namespace SQLite {
class Database;
}

namespace configuration::database {

// True when `table` has a column named `column`; false also when the probe fails.
bool column_exists(SQLite::Database& db, std::string_view table, std::string_view column);

enum class RuntimeColumn {
    automations_nl_description,
    automations_additional_instructions,
    schedules_continuation_prompt,
};

// Adds the column when it is missing; a failing addition is ignored (the caller's
// own statement then fails if the column is still absent).
void ensure_runtime_column(SQLite::Database& db, RuntimeColumn column);

}  // namespace configuration::database
