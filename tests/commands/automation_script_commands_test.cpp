// The editable script view: read back what was written, the one-step view of a
// script that is not a list, the columns added for files of older builds, and
// updates that find no row.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "repository/automation_repository.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Each test works in its own temporary data folder; helpers write automations through the
// repository and read them back through the commands or raw SQL.
class AutomationScriptCommands : public testing::Test {
protected:
    // Saves an automation named Weekly, with objective "Send the report", raw script "raw" and the
    // given generalized script, and returns its new id.
    std::int64_t add_automation(const std::string& generalized_script) {
        return app.state
            .db([&](SQLite::Database& db) {
                return repository::automation_repository::save_automation(db, "Weekly", "Send the report",
                                                                          "raw", generalized_script);
            })
            .value();
    }
    // A failed answer is recorded as a test failure and then read as JSON null, so the caller gets
    // null rather than a parse exception.
    ordered_json get(std::int64_t id) {
        auto answer = app.call("get_automation_script", json{{"automationId", id}}.dump());
        EXPECT_TRUE(answer.ok) << answer.text;
        return ordered_json::parse(answer.ok ? answer.text : "null");
    }
    commands_test::Answer update(std::int64_t id, const json& script) {
        return app.call("update_automation_script", json{{"automationId", id}, {"script", script}}.dump());
    }
    // The column name is pasted into the SQL and the id is bound; a NULL value comes back as the
    // text "NULL" so it can be compared as a string.
    std::string column(std::int64_t id, const std::string& name) {
        return app.state
            .db([&](SQLite::Database& db) {
                SQLite::Statement q(db, "SELECT " + name + " FROM automations WHERE id = ?");
                q.bind(1, id);
                q.executeStep();
                return q.getColumn(0).isNull() ? std::string("NULL") : q.getColumn(0).getString();
            })
            .value();
    }
    // A full script view as the page sends it. created_at and updated_at are required keys, but
    // their values are not written, as the round trip shows. Only step 2 has params, so step 1
    // reads back with params null.
    static json script_view(std::int64_t id) {
        return json{{"id", id},
                    {"name", "Renamed"},
                    {"objective", "New objective"},
                    {"steps",
                     {{{"id", 1}, {"action", "CLICK"}, {"target", "Send"}, {"description", "Send it"}},
                      {{"id", 2},
                       {"action", "TYPE"},
                       {"target", "To"},
                       {"description", "Address"},
                       {"params", {{"text", "a@example.com"}}}}}},
                    {"created_at", "ignored"},
                    {"updated_at", "ignored"}};
    }

    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
};

// Four stored forms: an object with an empty step list, empty text, text that is not JSON, and a
// bare array. Each reads back as one SCRIPT step with id 1 whose params carry the stored text
// unchanged.
TEST_F(AutomationScriptCommands, ScriptsThatAreNotAStepListShowAsOneStep) {
    for (const std::string& stored : {std::string(R"({"steps":[]})"), std::string(), std::string("not json"),
                                     std::string(R"([{"id":1,"action":"CLICK"}])")}) {
        const auto view = get(add_automation(stored));
        ASSERT_EQ(view["steps"].size(), 1U) << stored;
        // Compared as dumped text, so the key order of the step matters as well as the values.
        EXPECT_EQ(view["steps"][0].dump(), ordered_json({{"id", 1},
                                                         {"action", "SCRIPT"},
                                                         {"target", ""},
                                                         {"description", "Execute raw script"},
                                                         {"params", {{"script", stored}}}})
                                               .dump());
    }
}

// A successful update answers null. The name, objective and steps are rewritten, with absent
// params as null, while created_at and raw_script keep their values. nl_description and
// additional_instructions stay null when the view leaves them out and are written when it has
// them.
TEST_F(AutomationScriptCommands, UpdateThenGetRoundTrips) {
    const auto id = add_automation("{}");
    const auto before = get(id);
    auto answer = update(id, script_view(id));
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");

    const auto view = get(id);
    EXPECT_EQ(view["name"], "Renamed");
    EXPECT_EQ(view["objective"], "New objective");
    EXPECT_TRUE(view["nl_description"].is_null());
    EXPECT_TRUE(view["additional_instructions"].is_null());
    EXPECT_EQ(
        view["steps"].dump(),
        R"([{"id":1,"action":"CLICK","target":"Send","description":"Send it","params":null},)"
        R"({"id":2,"action":"TYPE","target":"To","description":"Address","params":{"text":"a@example.com"}}])");
    EXPECT_EQ(view["created_at"], before["created_at"]);
    EXPECT_EQ(column(id, "raw_script"), "raw");
    // Written in the one local form of the column.
    const auto updated = view["updated_at"].get<std::string>();
    EXPECT_EQ(updated, core::time::to_rfc3339_local(core::time::parse(updated).value()));

    auto described = script_view(id);
    described["nl_description"] = "1. Send it";
    described["additional_instructions"] = "Be quick";
    ASSERT_TRUE(update(id, described).ok);
    EXPECT_EQ(get(id)["nl_description"], "1. Send it");
    EXPECT_EQ(get(id)["additional_instructions"], "Be quick");
}

TEST_F(AutomationScriptCommands, MissingRowsAndFields) {
    // An update for id 999 answers ok although no row has that id, while a read of the same id
    // fails with "Automation not found".
    EXPECT_TRUE(update(999, script_view(999)).ok) << "an update that finds no row changes nothing";
    auto missing = app.call("get_automation_script", R"({"automationId":999})");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "Automation not found");

    auto script = script_view(1);
    script.erase("created_at");
    // Leaving out created_at fails while the arguments are read, with a missing-field error.
    auto answer = update(1, script);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text.find("missing field `created_at`"), std::string::npos) << answer.text;
}

// The column is dropped to stand for a file from an older build. Reading the script then answers
// null for it, and afterwards the column exists again, so the read adds the missing column.
TEST_F(AutomationScriptCommands, OlderFilesGainTheInstructionsColumn) {
    const auto id = add_automation("{}");
    app.exec("ALTER TABLE automations DROP COLUMN additional_instructions");
    EXPECT_TRUE(get(id)["additional_instructions"].is_null());
    const bool added =
        app.state
            .db([](SQLite::Database& db) {
                return repository::automation_repository::check_column_exists(db, "additional_instructions");
            })
            .value();
    EXPECT_TRUE(added);
}

}  // namespace
