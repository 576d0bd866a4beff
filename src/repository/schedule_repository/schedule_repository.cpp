/*
 * Validates schedule input, computes next run times with compute_next_run and reads and writes
 * automation_schedules rows through SQLiteCpp statements run inside guarded. Every read, create
 * and delete first calls ensure_continuation_prompt_column, so that SELECT * rows carry the column
 * that rows::read expects; update and mark reach it through get_schedule_by_id. Create and update
 * refuse what compute_next_run could not schedule. get_due_schedules returns active rows whose
 * next run has passed, and mark_schedule_ran records a run and computes the next one from the
 * current time.
 */
#include "repository/schedule_repository/schedule_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/log.hpp"
#include "repository/rows.hpp"
#include "repository/schedule_repository/next_run.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::schedule_repository {
namespace {

const auto& logger() {
    // Function-local static: the logger is created on the first call and reused after that.
    static auto log = core::logger_for("Vestrel::repository::schedule_repository");
    return log;
}

std::optional<std::string> days_text(const std::optional<std::vector<std::int32_t>>& days) {
    if (!days) return std::nullopt;
    // A vector such as {1, 3} is stored as the JSON text "[1,3]" and an empty vector as "[]";
    // absent days stay none, which is stored as NULL.
    return nlohmann::json(*days).dump();
}

core::Result<void> check_time_of_day(std::int32_t hour, std::int32_t minute) {
    if (hour < 0 || hour > 23) return core::fail(fmt::format("Execution hour must be 0 to 23, not {}", hour));
    if (minute < 0 || minute > 59)
        return core::fail(fmt::format("Execution minute must be 0 to 59, not {}", minute));
    return {};
}

// The checker computes next runs for these types only; a weekly schedule needs
// a day of the week.
core::Result<void> check_recurrence(std::string_view type, const std::optional<std::vector<std::int32_t>>& days) {
    if (type != "daily" && type != "weekdays" && type != "weekly")
        return core::fail(fmt::format("Unknown recurrence type: {} (expected daily, weekdays or weekly)", type));
    // daily and weekdays ignore any day list, and create_schedule still stores such a list as
    // given.
    if (type != "weekly") return {};
    // An empty weekly list is refused because compute_next_run would then find no day and give no
    // next run.
    if (!days || days->empty())
        return core::fail("A weekly schedule needs at least one day from 0 (Sunday) to 6 (Saturday)");
    for (const std::int32_t day : *days)
        if (day < 0 || day > 6)
            return core::fail(fmt::format("Recurrence day {} is not a day from 0 (Sunday) to 6 (Saturday)", day));
    return {};
}

}  // namespace

// One bad element discards the whole list: "[1,\"x\"]" and "[1,1e20]" both give none. The 0-6
// range is not checked here, so "[9]" gives {9}.
std::optional<std::vector<std::int32_t>> parse_days(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    auto parsed = core::json_parse::parse(*stored);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<std::int32_t> days;
    for (const auto& value : *parsed) {
        if (!value.is_number_integer()) return std::nullopt;
        // The value is read as a 64-bit integer first, so a number outside the 32-bit range is
        // caught before it is narrowed.
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        days.push_back(static_cast<std::int32_t>(number));
    }
    return days;
}

void ensure_continuation_prompt_column(SQLite::Database& db) {
    std::int64_t present = 0;
    try {
        SQLite::Statement probe(db,
                                "SELECT COUNT(*) FROM pragma_table_info('automation_schedules') "
                                "WHERE name='continuation_prompt'");
        if (probe.executeStep()) present = probe.getColumn(0).getInt64();
    } catch (const std::exception&) {
        // Unknown: the ALTER below settles it.
    }
    if (present > 0) return;
    try {
        // If the probe failed while the column already exists, this ALTER throws as a duplicate
        // column, and that error is dropped with the rest.
        db.exec("ALTER TABLE automation_schedules ADD COLUMN continuation_prompt TEXT DEFAULT NULL");
    } catch (const std::exception&) {
        // Ignored: a read that needs the column reports its own error.
    }
}

core::Result<std::int64_t> create_schedule(SQLite::Database& db, const NewSchedule& schedule) {
    // Both checks run before the database is touched, so a refused schedule neither inserts a row
    // nor adds the column.
    TRY_VOID(check_time_of_day(schedule.hour, schedule.minute));
    TRY_VOID(check_recurrence(schedule.recurrence_type, schedule.recurrence_days));
    ensure_continuation_prompt_column(db);
    // Reading the clock once makes next_run_at, created_at and updated_at all derive from the same
    // instant.
    const auto now = core::time::now();
    const std::string now_text = core::time::to_rfc3339_local(now);
    const auto next_run = compute_next_run(schedule.recurrence_type, schedule.recurrence_days, schedule.hour,
                                           schedule.minute, now);
    // custom_prompt logs only whether a prompt is present, never its text.
    logger()->info(
        "[Scheduler] Creating schedule for automation {}: {} at {:02}:{:02} {}, next_run={}, "
        "persistent_run_id={}, custom_prompt={}",
        schedule.automation_id, schedule.recurrence_type, schedule.hour, schedule.minute, schedule.timezone,
        next_run.value_or("none"),
        schedule.persistent_run_id ? fmt::format("Some({})", *schedule.persistent_run_id) : "None",
        schedule.continuation_prompt.has_value());
    return guarded([&] {
        SQLite::Statement insert(
            db,
            "INSERT INTO automation_schedules (automation_id, recurrence_type, recurrence_days, "
            "execution_hour, "
            "execution_minute, timezone, is_active, next_run_at, persistent_run_id, continuation_prompt, "
            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");
        // is_active is the literal 1 in the statement, so placeholders 1-11 skip that column: 7 is
        // next_run_at, 8 persistent_run_id, and 10-11 created_at and updated_at.
        bind_value(insert, 1, schedule.automation_id);
        bind_value(insert, 2, schedule.recurrence_type);
        bind_value(insert, 3, days_text(schedule.recurrence_days));
        bind_value(insert, 4, schedule.hour);
        bind_value(insert, 5, schedule.minute);
        bind_value(insert, 6, schedule.timezone);
        bind_value(insert, 7, next_run);
        bind_value(insert, 8, schedule.persistent_run_id);
        bind_value(insert, 9, schedule.continuation_prompt);
        bind_value(insert, 10, now_text);
        bind_value(insert, 11, now_text);
        insert.exec();
        // Read on the same connection directly after the insert, so it is the id of this row.
        return db.getLastInsertRowid();
    });
}

core::Result<std::optional<AutomationSchedule>> get_schedule_by_id(SQLite::Database& db, std::int64_t id) {
    ensure_continuation_prompt_column(db);
    return guarded([&]() -> std::optional<AutomationSchedule> {
        SQLite::Statement query(db, "SELECT * FROM automation_schedules WHERE id = ?");
        query.bind(1, id);
        // An unknown id gives an empty optional rather than a failure; callers turn that into
        // kNoRowsText.
        if (!query.executeStep()) return std::nullopt;
        return rows::read<AutomationSchedule>(query, rows::Nulls::refused);
    });
}

core::Result<void> update_schedule(SQLite::Database& db, std::int64_t id, const ScheduleChange& change) {
    // A failed read is returned as is and nothing is written.
    const auto stored = TRY(get_schedule_by_id(db, id));
    if (!stored) return core::fail(std::string(kNoRowsText));
    const bool active = change.is_active.value_or(stored->is_active);
    const std::string type = change.recurrence_type.value_or(stored->recurrence_type);
    // A given list replaces the stored one entirely, and a change cannot set the days back to
    // NULL. A stored text that parse_days cannot read arrives as none and is written back as NULL.
    const auto days = change.recurrence_days ? change.recurrence_days : parse_days(stored->recurrence_days);
    const std::int32_t hour = change.hour.value_or(stored->execution_hour);
    const std::int32_t minute = change.minute.value_or(stored->execution_minute);
    // Only what this change gives is checked: a row stored out of range by an
    // older build can still be switched off.
    TRY_VOID(check_time_of_day(change.hour.value_or(0), change.minute.value_or(0)));
    // The merged type and days are checked whenever either one is given: switching a daily row to
    // weekly without giving days fails unless the stored days already hold a valid day.
    if (change.recurrence_type || change.recurrence_days) TRY_VOID(check_recurrence(type, days));
    const auto now = core::time::now();
    // An inactive row gets a NULL next run, which keeps it out of the due query; switching it back
    // on computes a fresh next run from now, not from the old value.
    const auto next_run = active ? compute_next_run(type, days, hour, minute, now) : std::nullopt;
    return guarded([&] {
        SQLite::Statement update(
            db,
            "UPDATE automation_schedules SET is_active = ?, recurrence_type = ?, "
            "recurrence_days = ?, execution_hour = ?, execution_minute = ?, next_run_at = ?, "
            "updated_at = ? WHERE id = ?");
        bind_value(update, 1, active);
        bind_value(update, 2, type);
        bind_value(update, 3, days_text(days));
        bind_value(update, 4, hour);
        bind_value(update, 5, minute);
        bind_value(update, 6, next_run);
        bind_value(update, 7, core::time::to_rfc3339_local(now));
        bind_value(update, 8, id);
        update.exec();
    });
}

// No existence check: exec changes zero rows for an unknown id and still succeeds.
core::Result<void> delete_schedule(SQLite::Database& db, std::int64_t id) {
    ensure_continuation_prompt_column(db);
    return guarded([&] {
        SQLite::Statement remove(db, "DELETE FROM automation_schedules WHERE id = ?");
        remove.bind(1, id);
        remove.exec();
    });
}

core::Result<std::vector<AutomationSchedule>> get_schedules_for_automation(SQLite::Database& db,
                                                                           std::int64_t automation_id) {
    ensure_continuation_prompt_column(db);
    return guarded([&] {
        SQLite::Statement query(
            db, "SELECT * FROM automation_schedules WHERE automation_id = ? ORDER BY created_at DESC");
        query.bind(1, automation_id);
        std::vector<AutomationSchedule> schedules;
        while (query.executeStep())
            schedules.push_back(rows::read<AutomationSchedule>(query, rows::Nulls::refused));
        return schedules;
    });
}

core::Result<std::vector<ScheduleWithName>> get_all_schedules_with_names(SQLite::Database& db) {
    ensure_continuation_prompt_column(db);
    return guarded([&] {
        SQLite::Statement query(
            db,
            "SELECT s.*, a.name as automation_name FROM automation_schedules s "
            "LEFT JOIN automations a ON s.automation_id = a.id ORDER BY s.created_at DESC");
        std::vector<ScheduleWithName> schedules;
        while (query.executeStep()) {
            // rows::read takes the schedule columns from s.*, and the joined automation_name
            // column is read separately below.
            const auto s = rows::read<AutomationSchedule>(query, rows::Nulls::refused);
            std::optional<std::string> name;
            rows::read_column(query, "automation_name", rows::Nulls::refused, name);
            schedules.push_back(
                {.id = s.id,
                 .automation_id = s.automation_id,
                 .automation_name = name.value_or(fmt::format("Automation #{}", s.automation_id)),
                 .recurrence_type = s.recurrence_type,
                 .recurrence_days = parse_days(s.recurrence_days),
                 .execution_hour = s.execution_hour,
                 .execution_minute = s.execution_minute,
                 .timezone = s.timezone,
                 .is_active = s.is_active,
                 .next_run_at = s.next_run_at,
                 .last_run_at = s.last_run_at,
                 .persistent_run_id = s.persistent_run_id,
                 .continuation_prompt = s.continuation_prompt});
        }
        return schedules;
    });
}

core::Result<std::vector<AutomationSchedule>> get_due_schedules(SQLite::Database& db,
                                                                core::time::Instant now) {
    ensure_continuation_prompt_column(db);
    return guarded([&] {
        // Stored texts may carry different offsets (written on either side of a
        // daylight-saving change): compared as instants, not as text.
        SQLite::Statement query(
            db, "SELECT * FROM automation_schedules WHERE is_active = 1 AND next_run_at IS NOT NULL");
        std::vector<AutomationSchedule> due;
        while (query.executeStep()) {
            auto schedule = rows::read<AutomationSchedule>(query, rows::Nulls::refused);
            // The IS NOT NULL filter is what backs this dereference. A text ending in +01:00 and
            // one ending in +02:00 with the same clock reading parse to instants an hour apart.
            const auto next_run = core::time::parse(*schedule.next_run_at);
            // Any past next run counts as due, so runs missed while nothing was checking come back
            // as one due schedule, not one per missed slot.
            if (next_run && *next_run <= now) due.push_back(std::move(schedule));
        }
        return due;
    });
}

core::Result<void> mark_schedule_ran(SQLite::Database& db, std::int64_t id) {
    // is_active is not consulted, so marking an inactive row also writes a computed next_run_at.
    const auto stored = TRY(get_schedule_by_id(db, id));
    if (!stored) return core::fail(std::string(kNoRowsText));
    const auto now = core::time::now();
    const std::string now_text = core::time::to_rfc3339_local(now);
    // compute_next_run returns a time strictly after now, so a daily 09:00 schedule marked at
    // 09:00:05 moves to 09:00 on the following day.
    const auto next_run = compute_next_run(stored->recurrence_type, parse_days(stored->recurrence_days),
                                           stored->execution_hour, stored->execution_minute, now);
    return guarded([&] {
        SQLite::Statement update(
            db,
            "UPDATE automation_schedules SET last_run_at = ?, next_run_at = ?, updated_at = ? "
            "WHERE id = ?");
        bind_value(update, 1, now_text);
        bind_value(update, 2, next_run);
        bind_value(update, 3, now_text);
        bind_value(update, 4, id);
        update.exec();
    });
}

}  // namespace repository::schedule_repository
