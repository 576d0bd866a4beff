/*
 * Tests the usage session store. Sessions are created for a user and an automation, closed by
 * completing or cancelling, listed newest first with a limit, and summed into all-time and
 * this-month statistics. set writes a raw column value to stage a state, and session finds one of
 * user u1's sessions among the latest hundred.
 */
#include "repository/usage_session_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "core/time.hpp"
#include "repository/automation_repository.hpp"
#include "support/test_database.hpp"

namespace {

namespace usage_sessions = repository::usage_session_repository;

class UsageSessions : public ::testing::Test {
protected:
    void SetUp() override {
        automation_id = repository::automation_repository::save_automation(db(), "a", "o", "r", "{}").value();
    }
    SQLite::Database& db() { return store.db(); }
    // The column name is spliced into the SQL and the value is bound; only the column names used
    // in these tests are passed.
    void set(std::int64_t id, const std::string& column, const std::string& value) {
        SQLite::Statement update(db(), "UPDATE usage_sessions SET " + column + " = ? WHERE id = ?");
        update.bind(1, value);
        update.bind(2, id);
        update.exec();
    }
    // On a miss the failure is recorded and an empty session returned, so the caller's checks fail
    // instead of stopping the run.
    usage_sessions::UsageSession session(std::int64_t id) {
        const auto sessions = usage_sessions::get_user_sessions(db(), "u1", 100).value();
        for (const auto& s : sessions)
            if (s.id == id) return s;
        ADD_FAILURE() << "no session " << id;
        return {};
    }

    test_support::TestDatabase store;
    std::int64_t automation_id = 0;
};

TEST_F(UsageSessions, BillingByStartedMinute) {
    struct Case {
        int seconds, minutes;
    };
    // Billing rounds up to started minutes: 0 seconds bill 0, 1 to 60 bill 1, 61 to 120 bill 2,
    // and 121 bills 3.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{59, 1}, Case{60, 1}, Case{61, 2}, Case{120, 2}, Case{121, 3}}) {
        const auto id = usage_sessions::create_usage_session(db(), "u1", automation_id).value();
        set(id, "total_seconds", std::to_string(c.seconds));
        ASSERT_TRUE(usage_sessions::complete_usage_session(db(), id));
        const auto closed = session(id);
        EXPECT_EQ(closed.billed_minutes, c.minutes) << c.seconds;
        EXPECT_EQ(closed.status, "completed");
        EXPECT_TRUE(closed.ended_at.has_value());
    }
}

TEST_F(UsageSessions, ClosingAClosedSessionChangesNothing) {
    const auto id = usage_sessions::create_usage_session(db(), "u1", automation_id).value();
    ASSERT_TRUE(usage_sessions::complete_usage_session(db(), id));
    // Completing billed the seconds stored at that time. Raising them to 600 (ten minutes) before
    // cancelling shows that the second close rewrites neither the status, the end time nor the
    // minutes.
    const auto completed = session(id);
    set(id, "total_seconds", "600");  // a late tick must not re-bill either
    ASSERT_TRUE(usage_sessions::cancel_usage_session(db(), id));
    const auto after = session(id);
    EXPECT_EQ(after.status, "completed");
    EXPECT_EQ(after.ended_at, completed.ended_at);
    EXPECT_EQ(after.billed_minutes, completed.billed_minutes);

    EXPECT_FALSE(usage_sessions::complete_usage_session(db(), id + 50).has_value()) << "a missing session is an error";
}

TEST_F(UsageSessions, StatisticsSplitThisMonthFromAllTime) {
    // A user with no sessions gets all-zero statistics rather than an error.
    EXPECT_EQ(usage_sessions::get_user_usage_stats(db(), "nobody").value(), usage_sessions::UsageStats{});

    const auto now = core::time::now();
    // The first eight characters of the UTC text are the year, the month and the following dash.
    // This yields midnight on the first of the current UTC month, the earliest instant that still
    // counts as this month.
    const std::string this_month = core::time::to_rfc3339_utc(now).substr(0, 8) + "01T00:00:00.000000+00:00";
    const auto old_id = usage_sessions::create_usage_session(db(), "u1", automation_id).value();
    const auto new_id = usage_sessions::create_usage_session(db(), "u1", automation_id).value();
    usage_sessions::create_usage_session(db(), "u2", automation_id).value();
    set(old_id, "started_at", "2000-01-31T23:59:59.000000+00:00");
    set(new_id, "started_at", this_month);
    // Sets every row, u2's too, so u1's totals of 6 minutes, 20 tokens and 4 calls show that u2 is
    // left out.
    db().exec("UPDATE usage_sessions SET billed_minutes = 3, total_input_tokens = 10, api_calls = 2");

    const auto stats = usage_sessions::get_user_usage_stats(db(), "u1").value();
    EXPECT_EQ(stats.session_count, 2);
    EXPECT_EQ(stats.total_billed_minutes, 6);
    EXPECT_EQ(stats.total.input_tokens, 20);
    EXPECT_EQ(stats.total.api_calls, 4);
    EXPECT_EQ(stats.month_billed_minutes, 3) << "a session at 00:00:00 on the first counts this month";
    EXPECT_EQ(stats.month.input_tokens, 10);
}

// Seven sessions start on January 1 to 7. A limit of 5 returns five with the 7th, the newest,
// first, and a provider never set reads as empty.
TEST_F(UsageSessions, RecentSessionsNewestFirstWithLimit) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 7; ++i) {
        ids.push_back(usage_sessions::create_usage_session(db(), "u1", automation_id).value());
        set(ids.back(), "started_at", "2026-01-0" + std::to_string(i + 1) + "T00:00:00.000000+00:00");
    }
    auto sessions = usage_sessions::get_user_sessions(db(), "u1", 5).value();
    ASSERT_EQ(sessions.size(), 5u);
    EXPECT_EQ(sessions.front().id, ids.back());
    EXPECT_EQ(sessions.front().provider, "");
    // A NULL in total_seconds makes the whole listing fail with an error naming that column,
    // instead of reading as zero.
    db().exec("UPDATE usage_sessions SET total_seconds = NULL WHERE id = " + std::to_string(ids.back()));
    const auto with_null = usage_sessions::get_user_sessions(db(), "u1", 5);
    ASSERT_FALSE(with_null.has_value()) << "a NULL in a required column fails";
    EXPECT_EQ(with_null.error(), "Invalid column type Null at index: 5, name: total_seconds");
}

}  // namespace
