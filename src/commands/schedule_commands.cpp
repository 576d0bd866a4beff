/*
 * Lists, creates, changes and deletes schedules through the schedule repository. Reads go through
 * app().db and writes through app().db_mut, each with a lambda over the connection. After each
 * successful write, announce emits schedule_changed with the action and id. Before writing, create
 * checks that any run the schedule continues belongs to its automation. Update makes the same
 * check when the schedule will be active after the change.
 */
#include "commands/schedule_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "repository/run_records.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"

namespace commands::schedule_commands {
namespace {

namespace schedules = repository::schedule_repository;
using nlohmann::ordered_json;

// The payload's keys are sorted, as the page has always received them.
void announce(const Invocation& call, nlohmann::json payload) {
    call.app().events().emit("schedule_changed", payload);
}

// A schedule continues only a run of its own automation: another automation's
// run would get this one's steps and completion time. A run that no longer
// exists is no harm: the scheduler then starts the automation afresh.
core::Result<void> check_continued_run(const Invocation& call, std::optional<std::int64_t> run_id,
                                       std::int64_t automation_id) {
    // A schedule without a run to continue has nothing to check.
    if (!run_id) return {};
    auto owned =
        repository::run_records::check_run_not_of_another_automation(call.app(), *run_id, automation_id);
    // Prefixes the run records' own reason, so the page shows both why and what was refused.
    if (!owned) return core::fail(fmt::format("The schedule cannot continue this run: {}", owned.error()));
    return {};
}

}  // namespace

core::Result<ordered_json> get_all_schedules(const Invocation& call) {
    // Converts the repository's rows to ordered_json through their JSON conversion.
    return ordered_json(
        TRY(call.app().db([](SQLite::Database& db) { return schedules::get_all_schedules_with_names(db); })));
}

core::Result<ordered_json> get_schedules_for_automation(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("automationId");
    const auto found = TRY(
        call.app().db([&](SQLite::Database& db) { return schedules::get_schedules_for_automation(db, id); }));
    return ordered_json(found);
}

core::Result<ordered_json> create_schedule(const Invocation& call) {
    // executionMinute defaults to 0. The other optional fields pass on empty when absent:
    // recurrence days, the continued run and its prompt.
    const schedules::NewSchedule schedule{
        .automation_id = call.arg<std::int64_t>("automationId"),
        .recurrence_type = call.arg<std::string>("recurrenceType"),
        .recurrence_days = call.optional_arg<std::vector<std::int32_t>>("recurrenceDays"),
        .hour = call.arg<std::int32_t>("executionHour"),
        .minute = call.optional_arg<std::int32_t>("executionMinute").value_or(0),
        .timezone = call.arg<std::string>("timezone"),
        .persistent_run_id = call.optional_arg<std::int64_t>("persistentRunId"),
        .continuation_prompt = call.optional_arg<std::string>("continuationPrompt"),
    };
    // Runs before the insert, so a refused schedule leaves no row and sends no event.
    TRY_VOID(check_continued_run(call, schedule.persistent_run_id, schedule.automation_id));
    const auto id = TRY(
        call.app().db_mut([&](SQLite::Database& db) { return schedules::create_schedule(db, schedule); }));
    const auto run_id = schedule.persistent_run_id;
    // A missing run id is sent as an explicit null. For example, schedule 7 with no run gives
    // {"action":"created","id":7,"persistent_run_id":null}.
    announce(call, {{"action", "created"},
                    {"id", id},
                    {"persistent_run_id", run_id ? nlohmann::json(*run_id) : nullptr}});
    // Answers the new schedule's id.
    return id;
}

core::Result<ordered_json> update_schedule(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("scheduleId");
    const schedules::ScheduleChange change{
        .is_active = call.optional_arg<bool>("isActive"),
        .recurrence_type = call.optional_arg<std::string>("recurrenceType"),
        .recurrence_days = call.optional_arg<std::vector<std::int32_t>>("recurrenceDays"),
        .hour = call.optional_arg<std::int32_t>("executionHour"),
        .minute = call.optional_arg<std::int32_t>("executionMinute"),
    };
    // One made before such runs were refused may still be switched off or deleted.
    const auto stored =
        TRY(call.app().db([&](SQLite::Database& db) { return schedules::get_schedule_by_id(db, id); }));
    // The check applies when the schedule will be active after the change: the new isActive if
    // sent, else the stored flag. A stored active schedule sent isActive=false skips the check and
    // can be switched off. An unknown id skips it and goes straight to update_schedule.
    if (stored && change.is_active.value_or(stored->is_active))
        TRY_VOID(check_continued_run(call, stored->persistent_run_id, stored->automation_id));
    TRY_VOID(
        call.app().db_mut([&](SQLite::Database& db) { return schedules::update_schedule(db, id, change); }));
    // The update event carries only action and id, not the continued run.
    announce(call, {{"action", "updated"}, {"id", id}});
    return nullptr;
}

core::Result<ordered_json> delete_schedule(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("scheduleId");
    // Deleting never checks the continued run, so any schedule can be removed.
    TRY_VOID(call.app().db_mut([&](SQLite::Database& db) { return schedules::delete_schedule(db, id); }));
    announce(call, {{"action", "deleted"}, {"id", id}});
    return nullptr;
}

}  // namespace commands::schedule_commands
