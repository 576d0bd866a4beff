/*
 * Exercises the schedule store on a test database, with the local zone set to Europe/Berlin and a
 * manual clock starting at 2026-05-06T08:00:00+02:00, a Wednesday. SetUp saves one automation that
 * every created schedule points at. create fills that id in, stored reads a row back, set_next_run
 * overwrites next_run_at with raw text, and due_ids lists what get_due_schedules returns for an
 * instant. Run times follow the clock's time when a row is created or marked.
 */
#include "repository/schedule_repository/schedule_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "repository/automation_repository.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/test_database.hpp"

namespace {

namespace schedules = repository::schedule_repository;
using core::time::Instant;

Instant at(const char* text) { return core::time::parse(text).value(); }

class ScheduleRepository : public ::testing::Test {
protected:
    // The clock is set before any schedule exists, so each first run is computed from 08:00 that
    // Wednesday. The automation row is needed because create refuses an id that has none.
    void SetUp() override {
        clock->set_now(at("2026-05-06T08:00:00+02:00"));
        automation_id =
            repository::automation_repository::save_automation(store.db(), "Digest", "o", "r", "{}").value();
    }

    // Takes the schedule by value so it can overwrite automation_id; callers pass only the fields
    // under test.
    std::int64_t create(schedules::NewSchedule schedule) {
        schedule.automation_id = automation_id;
        return schedules::create_schedule(store.db(), schedule).value();
    }
    schedules::AutomationSchedule stored(std::int64_t id) {
        return schedules::get_schedule_by_id(store.db(), id).value().value();
    }
    // Writes the text as given, bypassing the repository's own computation, so the due check can
    // be fed any offset or an unparseable value.
    void set_next_run(std::int64_t id, const char* text) {
        SQLite::Statement update(store.db(), "UPDATE automation_schedules SET next_run_at = ? WHERE id = ?");
        update.bind(1, text);
        update.bind(2, id);
        update.exec();
    }
    std::vector<std::int64_t> due_ids(const char* now) {
        std::vector<std::int64_t> ids;
        const auto due = schedules::get_due_schedules(store.db(), at(now)).value();
        for (const auto& s : due) ids.push_back(s.id);
        return ids;
    }

    // Members are built in declaration order, so the zone and the clock are in place before the
    // database is opened and before SetUp runs.
    test_support::ScopedTimeZone tz{"Europe/Berlin"};
    test_support::ScopedManualClock clock;
    test_support::TestDatabase store;
    std::int64_t automation_id = 0;
};

// From 08:00 on Wednesday, daily at 9 falls the same morning. Weekly on days 1, 3 and 5 at 7 has
// already missed Wednesday's 07:00 and lands on Friday. The timezone column reads UTC even though
// the run times carry Berlin's offset.
TEST_F(ScheduleRepository, CreateComputesTheFirstRunAndStoresTheDaysAsText) {
    const auto daily = create({.recurrence_type = "daily", .hour = 9});
    const auto weekly = create({.recurrence_type = "weekly", .recurrence_days = {{1, 3, 5}}, .hour = 7});
    EXPECT_EQ(stored(daily).next_run_at, "2026-05-06T09:00:00+02:00");
    EXPECT_EQ(stored(daily).recurrence_days, std::nullopt);
    EXPECT_EQ(stored(daily).timezone, "UTC");
    EXPECT_TRUE(stored(daily).is_active);
    EXPECT_EQ(stored(weekly).recurrence_days, "[1,3,5]");
    EXPECT_EQ(stored(weekly).next_run_at, "2026-05-08T07:00:00+02:00");

    // The fixture made only one automation, so the next id has no row and the create is refused.
    EXPECT_FALSE(
        schedules::create_schedule(store.db(), {.automation_id = automation_id + 1, .recurrence_type = "daily"}))
        << "unknown automation";
}

TEST_F(ScheduleRepository, TimesOfDayOutOfRangeAreRefused) {
    const auto id = create({.recurrence_type = "daily", .hour = 9});
    struct Case {
        std::int32_t hour, minute;
    };
    // Each time lies just outside hour 0 to 23 or minute 0 to 59, and each is refused both on
    // create and on update; the stored hour stays 9.
    for (const auto& c : {Case{24, 0}, Case{-1, 0}, Case{9, 60}, Case{9, -5}}) {
        EXPECT_FALSE(schedules::create_schedule(
            store.db(),
            {.automation_id = automation_id, .recurrence_type = "daily", .hour = c.hour, .minute = c.minute}))
            << c.hour << ":" << c.minute;
        EXPECT_FALSE(schedules::update_schedule(store.db(), id, {.hour = c.hour, .minute = c.minute}))
            << c.hour << ":" << c.minute;
    }
    EXPECT_EQ(stored(id).execution_hour, 9);

    // An hour of 25 is written past the checks, and an update that only switches the row off must
    // still go through.
    store.db().exec("UPDATE automation_schedules SET execution_hour = 25 WHERE id = " + std::to_string(id));
    EXPECT_TRUE(schedules::update_schedule(store.db(), id, {.is_active = false})) << "an old bad row can be switched off";
}

// An update carries only the fields it sets and keeps the rest. Switching off clears next_run_at.
// Switching on again recomputes it from the stored days and time, giving Friday the 8th at 07:15,
// and changing only the hour keeps minute 15.
TEST_F(ScheduleRepository, UpdateMergesWithTheStoredRow) {
    const auto id = create({.recurrence_type = "weekly", .recurrence_days = {{5}}, .hour = 7, .minute = 15});
    ASSERT_TRUE(schedules::update_schedule(store.db(), id, {.is_active = false}));
    auto s = stored(id);
    EXPECT_FALSE(s.is_active);
    EXPECT_EQ(s.next_run_at, std::nullopt);
    EXPECT_EQ(s.recurrence_days, "[5]");
    EXPECT_EQ(s.execution_minute, 15);

    ASSERT_TRUE(schedules::update_schedule(store.db(), id, {.is_active = true}));
    EXPECT_EQ(stored(id).next_run_at, "2026-05-08T07:15:00+02:00");

    ASSERT_TRUE(schedules::update_schedule(store.db(), id, {.hour = 6}));
    EXPECT_EQ(stored(id).next_run_at, "2026-05-08T06:15:00+02:00");

    // With the days unreadable, the weekly row has no day left to run on, so the next update also
    // leaves next_run_at empty.
    store.db().exec("UPDATE automation_schedules SET recurrence_days = 'fri' WHERE id = " +
                    std::to_string(id));
    ASSERT_TRUE(schedules::update_schedule(store.db(), id, {.minute = 0}));
    EXPECT_EQ(stored(id).recurrence_days, std::nullopt) << "unreadable days are written back as none";
    EXPECT_EQ(stored(id).next_run_at, std::nullopt);

    // An unknown id fails with exactly this error text rather than succeeding.
    EXPECT_EQ(schedules::update_schedule(store.db(), id + 100, {.is_active = true}).error(),
              "Query returned no rows");
}

// get_due_schedules compares parsed instants, not text. 08:00+01:00 and 09:00+02:00 are both 07:00
// UTC, so the row is due. Against 08:30+02:00 (06:30 UTC) it is not, though 08:00 sorts before
// 08:30 as text. 02:30+02:00 is 00:30 UTC and 02:00+01:00 is 01:00 UTC, so that row is due. A now
// microseconds past the whole second still counts, and text that does not parse is never due.
TEST_F(ScheduleRepository, DueIsComparedAsInstantsWhateverTheOffset) {
    const auto id = create({.recurrence_type = "daily", .hour = 9});
    struct Case {
        const char* what;
        const char* next_run_at;
        const char* now;
        bool due;
    };
    const Case cases[] = {
        {"at the whole second", "2026-05-06T09:00:00+02:00", "2026-05-06T09:00:00+02:00", true},
        {"within that second", "2026-05-06T09:00:00+02:00", "2026-05-06T09:00:00.000001+02:00", true},
        {"just before", "2026-05-06T09:00:00+02:00", "2026-05-06T08:59:59.999999+02:00", false},
        // Written with the winter offset, read in summer: due at its instant, not
        // half an hour early as the texts' order would have it.
        {"winter text, summer now at its instant", "2026-03-29T08:00:00+01:00", "2026-03-29T09:00:00+02:00",
         true},
        {"winter text, summer now before it", "2026-03-29T08:00:00+01:00", "2026-03-29T08:30:00+02:00",
         false},
        // Written in summer, read in winter: due although its text sorts later.
        {"summer text, winter now", "2026-10-25T02:30:00+02:00", "2026-10-25T02:00:00+01:00", true},
        {"unreadable text", "soon", "2026-05-06T09:00:00+02:00", false},
    };
    // The same row is rewritten before each case, so at most one schedule can be due.
    for (const auto& c : cases) {
        set_next_run(id, c.next_run_at);
        EXPECT_EQ(due_ids(c.now), c.due ? std::vector{id} : std::vector<std::int64_t>{}) << c.what;
    }
    set_next_run(id, "2026-05-06T09:00:00+02:00");
    // Deactivating clears next_run_at, so a day later the row is still not listed.
    ASSERT_TRUE(schedules::update_schedule(store.db(), id, {.is_active = false}));
    EXPECT_TRUE(due_ids("2026-05-07T09:00:00+02:00").empty()) << "inactive";
}

// Marking works from the clock, not from the old next_run_at. After a missed 09:00 on the 6th,
// marking at noon on the 9th moves the run to 09:00 on the 10th. last_run_at keeps microseconds,
// and updated_at matches it.
TEST_F(ScheduleRepository, MarkingMovesTheNextRunOnFromNow) {
    const auto id = create({.recurrence_type = "daily", .hour = 9});
    // Missed while closed: marked days later, it moves on from then.
    clock->set_now(at("2026-05-09T12:00:00.25+02:00"));
    ASSERT_TRUE(schedules::mark_schedule_ran(store.db(), id));
    const auto s = stored(id);
    EXPECT_EQ(s.last_run_at, "2026-05-09T12:00:00.250000+02:00");
    EXPECT_EQ(s.updated_at, s.last_run_at);
    EXPECT_EQ(s.next_run_at, "2026-05-10T09:00:00+02:00");
    EXPECT_EQ(schedules::mark_schedule_ran(store.db(), id + 100).error(), "Query returned no rows");
}

TEST_F(ScheduleRepository, ListsCarryNamesAndParsedDays) {
    const auto first = create({.recurrence_type = "weekly", .recurrence_days = {{1, 3}}, .hour = 7});
    // Created a second apart, the two rows have distinct creation times, so newest-first has only
    // one answer.
    clock->advance(std::chrono::seconds(1));
    const auto second = create({.recurrence_type = "daily", .hour = 8, .continuation_prompt = "check"});
    store.db().exec("UPDATE automation_schedules SET recurrence_days = '[1,\"x\"]' WHERE id = " +
                    std::to_string(second));

    // A list holding a non-number reads as no days at all, not as the numbers it could parse.
    const auto listed = schedules::get_all_schedules_with_names(store.db()).value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, second) << "newest first";
    EXPECT_EQ(listed[0].recurrence_days, std::nullopt);
    EXPECT_EQ(listed[0].continuation_prompt, "check");
    EXPECT_EQ(listed[1].recurrence_days, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(listed[1].automation_name, "Digest");

    // With foreign keys off, the automation goes while its schedules stay, and the listing names
    // the orphan by its id.
    store.db().exec("PRAGMA foreign_keys = OFF; DELETE FROM automations; PRAGMA foreign_keys = ON;");
    EXPECT_EQ(schedules::get_all_schedules_with_names(store.db()).value()[1].automation_name,
              "Automation #" + std::to_string(automation_id));
    // The per-automation list is also newest first, so the earlier schedule comes second.
    EXPECT_EQ(schedules::get_schedules_for_automation(store.db(), automation_id).value().at(1).id, first);
}

TEST_F(ScheduleRepository, OlderFilesGetTheContinuationPromptColumn) {
    store.db().exec("ALTER TABLE automation_schedules DROP COLUMN continuation_prompt");
    // Create succeeds and the prompt reads back, so the repository puts the dropped column back
    // before storing.
    const auto id = create({.recurrence_type = "daily", .hour = 9, .continuation_prompt = "go on"});
    EXPECT_EQ(stored(id).continuation_prompt, "go on");
}

}  // namespace
