#pragma once
// Shared queries on the `automations` table: the paged list, one automation,
// saving a new one, and the column probe for files made by older builds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/time.hpp"
#include "entity/automation.hpp"

namespace SQLite {
class Database;
}

namespace repository::automation_repository {

// The page (newest `updated_at` first, text order) and the number of all rows.
// A negative limit means no limit.
core::Result<std::pair<std::vector<entity::automation::Automation>, std::int64_t>> get_automations_paginated(
    SQLite::Database& db, std::int64_t limit, std::int64_t offset);

core::Result<std::optional<entity::automation::Automation>> get_automation_by_id(SQLite::Database& db,
                                                                                 std::int64_t id);

// Inserts with `created_at` = `updated_at` = now (local RFC 3339); returns the new id.
core::Result<std::int64_t> save_automation(SQLite::Database& db, std::string_view name,
                                           std::string_view objective, std::string_view raw_script,
                                           std::string_view generalized_script);

// An automation imported with its script: the row and its description (when
// given, also empty) are written in one transaction. Returns the new id.
core::Result<std::int64_t> save_imported_automation(SQLite::Database& db, std::string_view name,
                                                    std::string_view objective, std::string_view script,
                                                    const std::optional<std::string>& nl_description);

// Deletes the automation; its runs, schedules, logs and usage go with it by the
// store's cascading keys, its recorded activity rows stay. No row is no error.
core::Result<void> delete_automation(SQLite::Database& db, std::int64_t id);

bool check_column_exists(SQLite::Database& db, std::string_view column);

// Files made by older builds lack the description column; it is added when missing.
void ensure_description_column(SQLite::Database& db);

// The automation's additional instructions; none when NULL, when the row is
// missing or the read fails. A missing column is added first (and reads as none).
std::optional<std::string> get_additional_instructions(SQLite::Database& db, std::int64_t id);

// The editable fields of the script view.
struct ScriptEdit {
    std::string name;
    std::string objective;
    std::string steps_json;  // the generalized script
    std::optional<std::string> nl_description;
    std::optional<std::string> additional_instructions;
};

// Writes the fields with updated_at = now (local RFC 3339); adds the optional
// columns when missing. An id without a row changes nothing and succeeds.
core::Result<void> update_automation_script(SQLite::Database& db, std::int64_t id, const ScriptEdit& edit);

// Sets the description with updated_at = now (local RFC 3339); returns the
// number of rows changed.
core::Result<int> update_nl_description(SQLite::Database& db, std::int64_t id, std::string_view description);

// The highest automation id; "Query returned no rows" when there is none.
core::Result<std::int64_t> latest_automation_id(SQLite::Database& db);

// The automation created last at or after `since` (creation times compared as
// instants, whatever form they were stored in); none when there is none.
core::Result<std::optional<std::int64_t>> most_recent_created_since(SQLite::Database& db, core::time::Instant since);

// Sets the generalized script (and the description, when one is given) with
// updated_at = now (local RFC 3339); returns the number of rows changed.
core::Result<int> update_generalized_script(SQLite::Database& db, std::int64_t id, std::string_view script,
                                            std::optional<std::string_view> description = std::nullopt);

}  // namespace repository::automation_repository
