/*
 * Builds the NewSchedule for a schedule requested from a chat and creates it through
 * create_schedule, using the mutable database access. The hour, type and days are therefore
 * validated there, and a refusal comes back as that call's failure with nothing inserted.
 */
#include "repository/schedule_repository/bot_schedule.hpp"

#include "configuration/state.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"

namespace repository::schedule_repository {

core::Result<std::int64_t> create_bot_schedule(const configuration::state::ServiceAccess& app,
                                               std::int64_t automation_id, const std::string& recurrence_type,
                                               const std::optional<std::vector<std::int32_t>>& recurrence_days,
                                               std::int32_t execution_hour) {
    // timezone replaces NewSchedule's default "UTC"; persistent_run_id and continuation_prompt
    // keep their empty defaults, so both columns are stored as empty.
    const NewSchedule schedule{.automation_id = automation_id,
                               .recurrence_type = recurrence_type,
                               .recurrence_days = recurrence_days,
                               .hour = execution_hour,
                               .minute = 0,
                               .timezone = "Local"};
    return app.db_mut([&](SQLite::Database& db) { return create_schedule(db, schedule); });
}

}  // namespace repository::schedule_repository
