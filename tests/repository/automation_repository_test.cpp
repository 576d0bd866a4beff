/*
 * Exercises the automation repository on a test database. It saves a row and reads it back, pages
 * through rows with a total count, and orders pages by the instant of updated_at even when rows
 * store time in different text forms. It also probes whether a column exists.
 */
#include "repository/automation_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "support/test_database.hpp"

namespace {

namespace repo = repository::automation_repository;

TEST(AutomationRepository, SavedAutomationReadsBackWithDefaults) {
    test_support::TestDatabase store;
    // save_automation returns the new row id. id + 1 is then an id no row has, so the last lookup
    // must yield an empty optional rather than an error.
    const auto id = repo::save_automation(store.db(), "Mail digest", "send it", "raw", "{\"steps\":[]}").value();
    auto loaded = repo::get_automation_by_id(store.db(), id).value();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->name, "Mail digest");
    EXPECT_EQ(loaded->created_at, loaded->updated_at);
    EXPECT_EQ(loaded->execution_target, "local");
    EXPECT_EQ(loaded->save_browser_profile, 1);
    EXPECT_FALSE(loaded->nl_description.has_value());
    EXPECT_FALSE(repo::get_automation_by_id(store.db(), id + 1).value().has_value());
}

TEST(AutomationRepository, PagesAndTotal) {
    test_support::TestDatabase store;
    for (const char* name : {"a", "b", "c"}) repo::save_automation(store.db(), name, "o", "r", "{}").value();
    store.db().exec("UPDATE automations SET updated_at = '2020-01-01T00:00:00.000000+00:00' WHERE name = 'b'");
    struct Case {
        std::int64_t limit, offset;
        std::size_t rows;
    };
    // Each case is limit, offset and expected row count. A limit of -1 returns all three rows, 0
    // returns none, and offset 5 past the end returns none. The total stays 3 in every case.
    for (const Case& c : {Case{2, 0, 2}, Case{10, 5, 0}, Case{0, 0, 0}, Case{-1, 0, 3}}) {
        auto page = repo::get_automations_paginated(store.db(), c.limit, c.offset).value();
        EXPECT_EQ(page.first.size(), c.rows) << c.limit << "/" << c.offset;
        EXPECT_EQ(page.second, 3);
    }
    auto all = repo::get_automations_paginated(store.db(), -1, 0).value().first;
    EXPECT_EQ(all.back().name, "b") << "oldest updated_at last";
    EXPECT_TRUE(repo::check_column_exists(store.db(), "execution_target"));
    EXPECT_FALSE(repo::check_column_exists(store.db(), "no_such_column"));
}

TEST(AutomationRepository, PageIsOrderedByInstantAcrossTimeForms) {
    test_support::TestDatabase store;
    struct Row {
        const char* name;
        const char* updated_at;
    };
    // Newest first by instant; text order would put "sqlite form" last and "plus two" first.
    const Row rows[] = {
        {"sqlite form", "2026-01-02 10:00:00"},
        {"utc", "2026-01-02T09:45:00.000000+00:00"},
        {"plus two", "2026-01-02T11:30:00.000000+02:00"},
        {"older", "2026-01-01T23:00:00.000000-05:00"},
    };
    // Each row is saved and then its updated_at is overwritten by id, so the order depends only on
    // the table above and not on when the rows were saved.
    for (const auto& row : rows) {
        const auto id = repo::save_automation(store.db(), row.name, "o", "r", "{}").value();
        store.db().exec(std::string("UPDATE automations SET updated_at = '") + row.updated_at +
                        "' WHERE id = " + std::to_string(id));
    }
    auto page = repo::get_automations_paginated(store.db(), -1, 0).value().first;
    std::vector<std::string> names;
    for (const auto& a : page) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sqlite form", "utc", "plus two", "older"}));
}

}  // namespace
