#pragma once
// Recurring schedules of automations (`automation_schedules`): creating,
// changing, listing and deleting them, the due query and the mark that moves a
// schedule on after it ran. Next run times come from compute_next_run
// (next_run.hpp) at the clock's current time; stored times are RFC 3339 local
// texts. The `timezone` column is kept as given and takes no part in any
// computation. The caller holds the connection lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/time.hpp"
#include "entity/schedule.hpp"

namespace SQLite {
class Database;
}

namespace repository::schedule_repository {

using entity::schedule::AutomationSchedule;
using entity::schedule::ScheduleWithName;

// The failure of an update or mark whose schedule has no row.
inline constexpr std::string_view kNoRowsText = "Query returned no rows";

struct NewSchedule {
    std::int64_t automation_id = 0;
    std::string recurrence_type;
    std::optional<std::vector<std::int32_t>> recurrence_days;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::string timezone = "UTC";
    std::optional<std::int64_t> persistent_run_id;
    std::optional<std::string> continuation_prompt;
};

// The fields an update may change; a field left out keeps its stored value.
struct ScheduleChange {
    std::optional<bool> is_active;
    std::optional<std::string> recurrence_type;
    std::optional<std::vector<std::int32_t>> recurrence_days;
    std::optional<std::int32_t> hour;
    std::optional<std::int32_t> minute;
};

// Files made before continuation prompts existed get the column; never fails.
void ensure_continuation_prompt_column(SQLite::Database& db);

// An active schedule with its first next run; returns the new id. What the
// checker could never start is refused: an hour outside 0-23, a minute outside
// 0-59, a type other than "daily", "weekdays" and "weekly", a weekly schedule
// without days or with a day outside 0-6. An unknown automation fails on the
// foreign key.
core::Result<std::int64_t> create_schedule(SQLite::Database& db, const NewSchedule& schedule);

// Merges `change` into the stored row and recomputes the next run (NULL while
// inactive). kNoRowsText for an unknown id; a given hour or minute out of
// range is refused, and so is a given type or day list that create_schedule
// would refuse. The time zone, run id and prompt stay.
core::Result<void> update_schedule(SQLite::Database& db, std::int64_t id, const ScheduleChange& change);

// Succeeds also when no row has that id.
core::Result<void> delete_schedule(SQLite::Database& db, std::int64_t id);

core::Result<std::optional<AutomationSchedule>> get_schedule_by_id(SQLite::Database& db, std::int64_t id);

// Newest created first.
core::Result<std::vector<AutomationSchedule>> get_schedules_for_automation(SQLite::Database& db,
                                                                           std::int64_t automation_id);

// Newest created first, with the automation's name ("Automation #{id}" when it
// has no row) and the days parsed (none when absent or not a list of integers).
core::Result<std::vector<ScheduleWithName>> get_all_schedules_with_names(SQLite::Database& db);

// The active schedules whose next run is at or before `now`, compared as
// instants whatever offset each text carries. A next run text that cannot be
// read is never due.
core::Result<std::vector<AutomationSchedule>> get_due_schedules(SQLite::Database& db,
                                                                core::time::Instant now);

// Records a run now and moves the next run on from now (NULL when the stored
// fields give none). kNoRowsText for an unknown id.
core::Result<void> mark_schedule_ran(SQLite::Database& db, std::int64_t id);

// The stored days text as a list; none when absent or not a JSON list of integers.
std::optional<std::vector<std::int32_t>> parse_days(const std::optional<std::string>& stored);

}  // namespace repository::schedule_repository
