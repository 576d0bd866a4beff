/*
 * Checks reading, writing and listing settings on a fresh test database, which starts with twelve
 * rows and api_choice set to proxy, and how each call behaves once the settings table is gone.
 */
#include "repository/settings_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "support/test_database.hpp"

namespace {

namespace settings_repo = repository::settings_repository;

// Dereferences without a check; that holds because get_setting returns a row both for a missing
// key and after a store error.
std::string value_of(SQLite::Database& db, const std::string& key) { return settings_repo::get_setting(db, key)->setting_value; }

TEST(SettingsRepository, PlainKeysRoundTrip) {
    test_support::TestDatabase store;
    auto& db = store.db();
    EXPECT_EQ(value_of(db, "api_choice"), "proxy");
    auto missing = settings_repo::get_setting(db, "no_such_key");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->setting_key, "no_such_key");
    EXPECT_EQ(missing->setting_value, "");

    const auto rows_before = settings_repo::get_settings(db)->size();
    EXPECT_EQ(rows_before, 12u);
    // Values are kept byte for byte, spaces included. Writing the same key twice replaces the
    // value, adding one row overall.
    ASSERT_TRUE(settings_repo::insert_or_update_setting(db, {"selected_role", "  3 "}));
    EXPECT_EQ(value_of(db, "selected_role"), "  3 ");
    ASSERT_TRUE(settings_repo::insert_or_update_setting(db, {"selected_role", "4"}));
    EXPECT_EQ(value_of(db, "selected_role"), "4");
    EXPECT_EQ(settings_repo::get_settings(db)->size(), rows_before + 1);
}

TEST(SettingsRepository, AStoreErrorReadsAsEmptyAndWritesReportIt) {
    test_support::TestDatabase store;
    auto& db = store.db();
    db.exec("DROP TABLE settings");
    // Reading still yields a row, with an empty value, while writing and listing report the
    // failure.
    EXPECT_EQ(value_of(db, "api_choice"), "");
    EXPECT_FALSE(settings_repo::insert_or_update_setting(db, {"api_choice", "openai"}));
    auto listed = settings_repo::get_settings(db);
    ASSERT_FALSE(listed);
    EXPECT_NE(listed.error().find("no such table"), std::string::npos);
}

}  // namespace
