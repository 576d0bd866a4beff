#pragma once
// Readers that turn the current row of a query into an entity record, by column
// name; shared by the repositories. A NULL in a text column the record holds as
// plain text reads as the empty text.

#include <cstdint>
#include <optional>
#include <string>

#include "entity/activity_item.hpp"
#include "entity/automation.hpp"
#include "entity/automation_execution.hpp"
#include "entity/automation_log.hpp"
#include "entity/permission.hpp"
#include "entity/schedule.hpp"
#include "entity/setting.hpp"
#include "entity/skill.hpp"

namespace SQLite {
class Statement;
}

namespace repository::rows {

bool has_column(const SQLite::Statement& row, const char* name);
std::string text(const SQLite::Statement& row, const char* name);
std::optional<std::string> optional_text(const SQLite::Statement& row, const char* name);
std::int64_t int64(const SQLite::Statement& row, const char* name);
std::optional<std::int64_t> optional_int64(const SQLite::Statement& row, const char* name);
std::int32_t int32(const SQLite::Statement& row, const char* name);
bool flag(const SQLite::Statement& row, const char* name);

// Columns missing from older files (nl_description, the cloud columns) take
// their defaults.
entity::automation::Automation automation(const SQLite::Statement& row);
entity::automation_execution::AutomationExecutionRun execution_run(const SQLite::Statement& row);
entity::automation_execution::AutomationExecutionStep execution_step(const SQLite::Statement& row);
entity::schedule::AutomationSchedule schedule(const SQLite::Statement& row);
// `domains` and `triggers` are JSON list texts; a NULL or unreadable text gives none.
entity::skill::Skill skill(const SQLite::Statement& row);
entity::automation_log::AutomationLog automation_log(const SQLite::Statement& row);
entity::permission::Permission permission(const SQLite::Statement& row);
entity::setting::Setting setting(const SQLite::Statement& row);
entity::activity_item::ActivityItem activity_item(const SQLite::Statement& row);

}  // namespace repository::rows
