// The schedule commands on a real store under a fixed zone and clock: the two
// record forms, defaults, switching a schedule off and on, refused times, and
// exactly one "schedule_changed" per successful change.

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"
#include "support/event_recorder.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// Schedules for one saved automation, "Digest", made in a fixed Berlin time zone with a manual
// clock set at 08:00 +02:00 in SetUp.
class ScheduleCommands : public ::testing::Test {
protected:
    void SetUp() override {
        clock->set_now(core::time::parse("2026-05-06T08:00:00+02:00").value());
        automation_id =
            app.state
                .db([](SQLite::Database& db) {
                    return repository::automation_repository::save_automation(db, "Digest", "o", "r", "{}");
                })
                .value();
    }

    // Returns the raw answer, so refused calls can be checked through ok and text.
    commands_test::Answer raw(const std::string& name, const json& args) {
        return app.call(name, args.dump());
    }
    // Fills in the automation and the Berlin zone, so each test passes only the recurrence fields,
    // and returns the new schedule's id.
    std::int64_t create(json args) {
        args["automationId"] = automation_id;
        args["timezone"] = "Europe/Berlin";
        return app.value("create_schedule", args).get<std::int64_t>();
    }
    // Expects exactly one listed schedule and returns an empty json value when there is none.
    json only_schedule() {
        const auto all = app.value("get_all_schedules");
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? json() : all[0];
    }
    std::size_t changes() { return events.named("schedule_changed").size(); }

    test_support::ScopedTimeZone tz{"Europe/Berlin"};
    test_support::ScopedManualClock clock;
    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    test_support::EventRecorder events{app.events};
    std::int64_t automation_id = 0;
};

// A weekly schedule at 9 with no minute gets minute 0 and its next run at 09:00 the same day,
// because that day is listed and 08:00 is earlier. The full listing gives the days as a JSON
// array, while the per-automation listing gives the stored text "[1,3,5]".
TEST_F(ScheduleCommands, CreateDefaultsAndTheTwoRecordForms) {
    const auto id =
        create({{"recurrenceType", "weekly"}, {"recurrenceDays", {1, 3, 5}}, {"executionHour", 9}});
    auto listed = only_schedule();
    EXPECT_EQ(listed["recurrence_days"], json({1, 3, 5}));
    EXPECT_EQ(listed["execution_minute"], 0);
    EXPECT_EQ(listed["automation_name"], "Digest");
    EXPECT_EQ(listed["next_run_at"], "2026-05-06T09:00:00+02:00");
    const auto of_automation = app.value("get_schedules_for_automation", {{"automationId", automation_id}});
    ASSERT_EQ(of_automation.size(), 1u);
    EXPECT_EQ(of_automation[0]["recurrence_days"], "[1,3,5]");
    EXPECT_EQ(of_automation[0]["id"], id);

    ASSERT_EQ(changes(), 1u);
    EXPECT_EQ(events.named("schedule_changed")[0].payload,
              (json{{"action", "created"}, {"id", id}, {"persistent_run_id", nullptr}}));

    // One second later the second schedule's created_at is newer, so the newest-first listing puts
    // it at index 0.
    clock->advance(std::chrono::seconds(1));  // listed newest first
    const auto continued =
        create({{"recurrenceType", "daily"}, {"executionHour", 7}, {"persistentRunId", 42}});
    EXPECT_EQ(events.named("schedule_changed")[1].payload,
              (json{{"action", "created"}, {"id", continued}, {"persistent_run_id", 42}}));
    EXPECT_EQ(app.value("get_all_schedules")[0]["recurrence_days"], nullptr) << "no days given";
}

// Switching off clears next_run_at. Switching on at 10:00 finds 09:30 already past, so the next
// run moves to the next day; moving the hour to 11 keeps minute 30 and gives 11:30 the same day.
TEST_F(ScheduleCommands, SwitchingOffClearsTheNextRunAndOnRecomputesIt) {
    const auto id = create({{"recurrenceType", "daily"}, {"executionHour", 9}, {"executionMinute", 30}});
    app.value("update_schedule", {{"scheduleId", id}, {"isActive", false}});
    auto s = only_schedule();
    EXPECT_FALSE(s["is_active"].get<bool>());
    EXPECT_EQ(s["next_run_at"], nullptr);
    EXPECT_EQ(s["execution_minute"], 30);

    clock->set_now(core::time::parse("2026-05-06T10:00:00+02:00").value());
    app.value("update_schedule", {{"scheduleId", id}, {"isActive", true}});
    EXPECT_EQ(only_schedule()["next_run_at"], "2026-05-07T09:30:00+02:00");

    app.value("update_schedule", {{"scheduleId", id}, {"executionHour", 11}});
    EXPECT_EQ(only_schedule()["next_run_at"], "2026-05-06T11:30:00+02:00");

    app.value("delete_schedule", {{"scheduleId", id}});
    // The repeated delete of the same id also succeeds: the create, three updates and two deletes
    // make six events.
    app.value("delete_schedule", {{"scheduleId", id}});
    const auto all = events.named("schedule_changed");
    ASSERT_EQ(all.size(), 6u) << "one per change, none for listing";
    EXPECT_EQ(all[1].payload, (json{{"action", "updated"}, {"id", id}}));
    EXPECT_EQ(all[5].payload, (json{{"action", "deleted"}, {"id", id}}));
}

// Hour 24, minute 60, an automation id that does not exist and an update to hour -1 are each
// refused; updating a missing schedule reports "Query returned no rows".
TEST_F(ScheduleCommands, RefusedChangesSendNoEvent) {
    const auto id = create({{"recurrenceType", "daily"}, {"executionHour", 9}});
    const json refused[] = {
        {{"automationId", automation_id},
         {"recurrenceType", "daily"},
         {"executionHour", 24},
         {"timezone", "UTC"}},
        {{"automationId", automation_id},
         {"recurrenceType", "daily"},
         {"executionHour", 9},
         {"executionMinute", 60},
         {"timezone", "UTC"}},
        {{"automationId", automation_id + 1},
         {"recurrenceType", "daily"},
         {"executionHour", 9},
         {"timezone", "UTC"}},
    };
    for (const auto& args : refused) EXPECT_FALSE(raw("create_schedule", args).ok) << args;
    EXPECT_FALSE(raw("update_schedule", {{"scheduleId", id}, {"executionHour", -1}}).ok);
    const auto missing = raw("update_schedule", {{"scheduleId", id + 1}, {"isActive", true}});
    EXPECT_EQ(missing.text, "Query returned no rows");
    // Only the first create counts, so none of the refused calls sent an event, and the stored
    // hour is still 9.
    EXPECT_EQ(changes(), 1u) << "only the first create";
    EXPECT_EQ(only_schedule()["execution_hour"], 9);
}

// A schedule the checker could never start is refused when it is made, with
// the reason, and nothing is stored or announced.
TEST_F(ScheduleCommands, SchedulesThatCouldNeverRunAreRefusedWithTheReason) {
    // The type check is case-sensitive, so "Daily" is refused. A weekly schedule needs at least
    // one day, and each day must lie from 0 to 6.
    const struct {
        json args;
        std::string error;
    } cases[] = {
        {{{"recurrenceType", "monthly"}}, "Unknown recurrence type: monthly (expected daily, weekdays or weekly)"},
        {{{"recurrenceType", "hourly"}}, "Unknown recurrence type: hourly (expected daily, weekdays or weekly)"},
        {{{"recurrenceType", "Daily"}}, "Unknown recurrence type: Daily (expected daily, weekdays or weekly)"},
        {{{"recurrenceType", "weekly"}}, "A weekly schedule needs at least one day from 0 (Sunday) to 6 (Saturday)"},
        {{{"recurrenceType", "weekly"}, {"recurrenceDays", json::array()}},
         "A weekly schedule needs at least one day from 0 (Sunday) to 6 (Saturday)"},
        {{{"recurrenceType", "weekly"}, {"recurrenceDays", {1, 7}}},
         "Recurrence day 7 is not a day from 0 (Sunday) to 6 (Saturday)"},
        {{{"recurrenceType", "weekly"}, {"recurrenceDays", {-1}}},
         "Recurrence day -1 is not a day from 0 (Sunday) to 6 (Saturday)"},
    };
    for (const auto& c : cases) {
        json args = c.args;
        args["automationId"] = automation_id;
        args["executionHour"] = 9;
        args["timezone"] = "UTC";
        const auto answer = raw("create_schedule", args);
        EXPECT_FALSE(answer.ok) << args;
        EXPECT_EQ(answer.text, c.error) << args;
    }
    EXPECT_TRUE(app.value("get_all_schedules").empty());
    EXPECT_EQ(changes(), 0u);

    // A weekdays schedule cannot become weekly without days; it stays weekdays.
    const auto id = create({{"recurrenceType", "weekdays"}, {"executionHour", 9}});
    EXPECT_EQ(raw("update_schedule", {{"scheduleId", id}, {"recurrenceType", "weekly"}}).text,
              "A weekly schedule needs at least one day from 0 (Sunday) to 6 (Saturday)");
    EXPECT_EQ(only_schedule()["recurrence_type"], "weekdays");
}

// A schedule continues only a run of its own automation. One stored before that
// was refused may still be switched off, not changed otherwise or switched on.
TEST_F(ScheduleCommands, ARunOfAnotherAutomationIsNotContinued) {
    // Creates an execution run row for the given automation and returns its id.
    const auto run_of = [&](std::int64_t automation) {
        return app.state
            .db([&](SQLite::Database& db) {
                return repository::automation_execution_repository::create_execution_run(db, automation,
                                                                                         std::nullopt);
            })
            .value();
    };
    const auto other =
        app.state
            .db([](SQLite::Database& db) {
                return repository::automation_repository::save_automation(db, "Other", "o", "r", "{}");
            })
            .value();
    const auto foreign_run = run_of(other);
    const auto own_run = run_of(automation_id);
    const std::string refusal = fmt::format(
        "The schedule cannot continue this run: Execution run {} belongs to another automation ({}), not to "
        "{}",
        foreign_run, other, automation_id);
    const auto daily = [&](std::int64_t run) {
        return json{{"automationId", automation_id},
                    {"recurrenceType", "daily"},
                    {"executionHour", 9},
                    {"timezone", "UTC"},
                    {"persistentRunId", run}};
    };

    EXPECT_EQ(raw("create_schedule", daily(foreign_run)).text, refusal);
    EXPECT_EQ(changes(), 0u);
    EXPECT_TRUE(raw("create_schedule", daily(own_run)).ok);

    // Written through the repository, which skips the command's ownership check, so a schedule
    // tied to the other automation's run exists.
    const auto stored_earlier = app.state
                                    .db_mut([&](SQLite::Database& db) {
                                        return repository::schedule_repository::create_schedule(
                                            db, {.automation_id = automation_id,
                                                 .recurrence_type = "daily",
                                                 .hour = 9,
                                                 .persistent_run_id = foreign_run});
                                    })
                                    .value();
    // Changing the hour or switching on returns the same refusal; switching off and deleting are
    // still accepted.
    const json refused_changes[] = {{{"executionHour", 10}}, {{"isActive", true}}};
    for (json change : refused_changes) {
        change["scheduleId"] = stored_earlier;
        EXPECT_EQ(raw("update_schedule", change).text, refusal) << change;
    }
    EXPECT_EQ(changes(), 1u) << "only the accepted create";
    EXPECT_TRUE(raw("update_schedule", {{"scheduleId", stored_earlier}, {"isActive", false}}).ok);
    EXPECT_TRUE(raw("delete_schedule", {{"scheduleId", stored_earlier}}).ok);
}

// The schedules of one automation keep the record's field order.
TEST_F(ScheduleCommands, SchedulesOfAnAutomationKeepTheirKeyOrder) {
    create({{"recurrenceType", "weekly"}, {"recurrenceDays", {1, 3}}, {"executionHour", 9}});
    const auto answer = raw("get_schedules_for_automation", {{"automationId", automation_id}});
    ASSERT_TRUE(answer.ok) << answer.text;
    // ordered_json keeps the reply's key order, which plain json would sort.
    const auto listed = nlohmann::ordered_json::parse(answer.text);
    ASSERT_EQ(listed.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : listed.front().items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "automation_id", "recurrence_type", "recurrence_days",
                                              "execution_hour", "execution_minute", "timezone", "is_active",
                                              "next_run_at", "last_run_at", "persistent_run_id",
                                              "continuation_prompt", "created_at", "updated_at"}));
}

}  // namespace
