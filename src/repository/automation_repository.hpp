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

bool check_column_exists(SQLite::Database& db, std::string_view column);

}  // namespace repository::automation_repository
