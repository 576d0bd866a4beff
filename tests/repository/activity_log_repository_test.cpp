// Today's activity rows are read whole or the list fails: a NULL text or a
// counter outside the 32-bit unsigned range is never read as "" or a wrapped number.

#include "repository/activity_log_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "support/test_database.hpp"

namespace {

using repository::activity_log_repository::get_all_activity_logs;

TEST(ActivityLogRepository, ARowThatCannotBeReadFailsTheList) {
    struct Case {
        const char* what;
        // Both columns are pasted into the INSERT as SQL literals, so a case can store NULL or
        // text where a number is expected.
        const char* editing_mode;  // SQL literal
        const char* keypress_count;
        const char* failure;  // empty: the row is read
    };
    // 4294967295 is the largest 32-bit unsigned value and must come back intact. -1 and 4294967296
    // lie just outside that range at either end, and text or NULL fail on the column type.
    const Case cases[] = {
        {"every column readable", "'typing'", "4294967295", ""},
        {"NULL text", "NULL", "3", "Invalid column type Null"},
        {"negative counter", "''", "-1", "out of range"},
        {"counter of 2^32", "''", "4294967296", "out of range"},
        {"counter that is text", "''", "'many'", "Invalid column type"},
        {"NULL counter", "''", "NULL", "Invalid column type Null"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh database, so the rows of one case never reach the next.
        test_support::TestDatabase store;
        auto& db = store.db();
        // The first row is always valid, so a failing case shows that one bad row fails the whole
        // list rather than being dropped. Both rows are timestamped now to count as today's.
        db.exec(std::string("INSERT INTO activity_logs (timestamp, editing_mode, full_activity_text, "
                            "original_ocr_text, interval_length, keypress_count) VALUES "
                            "(strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), '', '', '', 10, 0), "
                            "(strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ") +
                c.editing_mode + ", '', '', 10, " + c.keypress_count + ")");
        auto items = get_all_activity_logs(db);
        if (*c.failure == '\0') {
            ASSERT_TRUE(items) << c.what << ": " << items.error();
            ASSERT_EQ(items->size(), 2u) << c.what;
            // back() is the second row, the one the case controls.
            EXPECT_EQ(items->back().keypress_count, 4294967295u) << c.what;
            continue;
        }
        ASSERT_FALSE(items) << c.what << ": no partial list";
        // The error is matched by substring, since the full message carries more than the reason.
        EXPECT_NE(items.error().find(c.failure), std::string::npos) << c.what << ": " << items.error();
    }
}

}  // namespace

namespace {

TEST(ActivityLogRepository, SavedItemsAreReadBackByAutomationOldestFirst) {
    using repository::activity_log_repository::get_activity_logs_by_automation_id;
    using repository::activity_log_repository::save_activity_item;
    test_support::TestDatabase store;
    auto& db = store.db();
    // The item saved first has the later timestamp, so the read-back order can only come from the
    // timestamps.
    entity::activity_item::ActivityItem later{.timestamp = "2026-05-06T10:00:02+00:00",
                                              .user_id = "default",
                                              .window_title = "W",
                                              .keypress_count = 3,
                                              .detected_actions = "second\n",
                                              .automation_id = 4};
    auto earlier = later;
    earlier.timestamp = "2026-05-06T10:00:01+00:00";
    earlier.detected_actions = "first\n";
    auto unrelated = later;
    unrelated.automation_id.reset();
    // Each save must report 1.
    for (const auto& item : {later, earlier, unrelated}) ASSERT_EQ(save_activity_item(db, item).value(), 1);

    // Automation 4 gets the earlier item first even though it was saved second, and the item
    // without an automation is left out.
    const auto items = get_activity_logs_by_automation_id(db, 4).value();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].detected_actions, "first\n");
    EXPECT_EQ(items[1].keypress_count, 3u);
    EXPECT_EQ(items[1].automation_id, 4);
    // The reset optional is stored as NULL, not as 0 or another id.
    SQLite::Statement nulls(db, "SELECT COUNT(*) FROM activity_logs WHERE automation_id IS NULL");
    ASSERT_TRUE(nulls.executeStep());
    EXPECT_EQ(nulls.getColumn(0).getInt(), 1);
}

}  // namespace
