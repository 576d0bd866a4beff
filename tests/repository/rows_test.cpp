/*
 * Checks repository::rows readers by reading one row into an entity and comparing its JSON.
 * Columns missing from an older automations table take defaults. Skill lists and activity samples
 * read NULL and malformed JSON without failing.
 */
#include "repository/rows.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "entity/activity_item.hpp"
#include "entity/automation.hpp"
#include "entity/skill.hpp"
#include "support/test_database.hpp"

namespace {

using entity::activity_item::ActivityItem;
using entity::automation::Automation;
using entity::skill::Skill;

// Reads the first row of `sql` as a Record and returns the record's JSON text.
template <class Record>
std::string first_row_json(SQLite::Database& db, const std::string& sql) {
    SQLite::Statement query(db, sql);
    // An empty result gives a marker string instead of failing, so a wrong query shows up as a
    // mismatch in the comparison.
    if (!query.executeStep()) return "<no row>";
    return nlohmann::ordered_json(repository::rows::read<Record>(query)).dump();
}

TEST(RowReaders, AutomationsFromFilesWithoutTheLaterColumnsTakeTheirDefaults) {
    // This bare automations table has none of nl_description, execution_target,
    // cloud_automation_id or save_browser_profile, so the reader must not require those columns.
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE automations (id INTEGER PRIMARY KEY, name TEXT NOT NULL, objective TEXT NOT NULL,"
        " raw_script TEXT NOT NULL, generalized_script TEXT NOT NULL, created_at TEXT NOT NULL,"
        " updated_at TEXT NOT NULL);"
        "INSERT INTO automations VALUES (3, 'n', 'o', 'r', 'g', 'c', 'u');");
    EXPECT_EQ(first_row_json<Automation>(db, "SELECT * FROM automations"),
              R"({"id":3,"name":"n","objective":"o","raw_script":"r","generalized_script":"g",)"
              R"("nl_description":null,"created_at":"c","updated_at":"u","execution_target":"local",)"
              R"("cloud_automation_id":null,"save_browser_profile":1})");
}

TEST(RowReaders, SkillListsAndActivitySamplesWithNulls) {
    test_support::TestDatabase store;
    auto& db = store.db();
    db.exec(
        "INSERT INTO user_skills (name, skill_type, domains, triggers, content, created_at, updated_at) VALUES"
        " ('a', 'APP', '[\"x.com\",\"y.org\"]', 'not json', 'c', 't', 't'),"
        " ('b', 'role', NULL, '[]', 'c', 't', 't');"
        "INSERT INTO activity_logs (timestamp, automation_id) VALUES ('t', NULL);");

    // skill_type 'APP' reads back lower-cased, and the domains JSON array is parsed. Triggers that
    // are not valid JSON become null. The omitted description, is_active and is_default read as
    // empty, true and false.
    EXPECT_EQ(first_row_json<Skill>(db, "SELECT * FROM user_skills WHERE name = 'a'"),
              R"({"id":1,"name":"a","skill_type":"app","domains":["x.com","y.org"],"triggers":null,)"
              R"("description":"","content":"c","is_active":true,"is_default":false,"created_at":"t","updated_at":"t"})");
    // A NULL domains column reads as null, not as an empty list.
    EXPECT_EQ(nlohmann::json::parse(first_row_json<Skill>(db, "SELECT * FROM user_skills WHERE name = 'b'"))["domains"],
              nullptr);
    const auto sample = nlohmann::json::parse(first_row_json<ActivityItem>(db, "SELECT * FROM activity_logs"));
    EXPECT_EQ(sample["automation_id"], nullptr);
    // Columns the insert left unset read as empty text and zero, while the NULL automation_id
    // stays null.
    EXPECT_EQ(sample["editing_mode"], "");
    EXPECT_EQ(sample["interval_length"], 0);
}

}  // namespace
