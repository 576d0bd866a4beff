// refresh_activity_log lists the activity recorded on the current UTC day.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// The rows straddle the UTC day boundary: one stamped now, one years ago, and one at 00:30 with a
// +02:00 offset, which is 22:30 UTC on the previous day and must be left out even though its
// written date is today's.
TEST(RefreshActivityLog, ListsOnlyTodaysItemsInUtc) {
    test_support::TempDir dir;
    commands_test::TestApp app(dir.path());
    app.exec(R"(
        INSERT INTO activity_logs (timestamp, window_title, editing_mode, full_activity_text,
                                   original_ocr_text, interval_length, keypress_count, automation_id)
        VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), 'today', '', '', '', 10, 3, 7),
               ('2001-02-03T10:00:00Z', 'long ago', '', '', '', 10, 0, NULL),
               -- 00:30 today at +02:00 is 22:30 UTC yesterday
               (strftime('%Y-%m-%dT00:30:00+02:00', 'now'), 'yesterday in UTC', '', '', '', 1, 0, NULL);
    )");
    auto answer = app.call("refresh_activity_log", R"({"action": "refresh"})");
    ASSERT_TRUE(answer.ok) << answer.text;
    auto items = json::parse(answer.text);
    // Exactly one row passes the filter; its counts come back as JSON numbers, and automation_id
    // is 7, not null.
    ASSERT_EQ(items.size(), 1u) << answer.text;
    EXPECT_EQ(items[0]["window_title"], "today");
    EXPECT_EQ(items[0]["keypress_count"], 3);
    EXPECT_EQ(items[0]["automation_id"], 7);
}

// With no database the command still succeeds and answers the literal "[]" rather than an error.
TEST(RefreshActivityLog, AnswersAnEmptyListWhenTheStoreCannotBeRead) {
    commands_test::TestApp app;  // no database
    auto answer = app.call("refresh_activity_log", R"({"action": ""})");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "[]");
}

TEST(RefreshActivityLog, RequiresTheActionKey) {
    commands_test::TestApp app;
    // With no arguments the call fails, and the message names both the missing key and the
    // command.
    auto answer = app.call("refresh_activity_log");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(
        answer.text,
        "invalid args `action` for command `refresh_activity_log`: command refresh_activity_log missing "
        "required key action");
}

}  // namespace
