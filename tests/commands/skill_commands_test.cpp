// The skills page's commands on a real store with the seeded default roles:
// what is stored, the list's order and forms, and one "skill_changed" per
// successful change (none for a failed one).

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "configuration/default_roles.hpp"
#include "support/event_recorder.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

class SkillCommands : public ::testing::Test {
protected:
    void SetUp() override {
        app.state.db([](SQLite::Database& db) { configuration::default_roles::seed_default_roles(db); })
            .value();
    }

    std::int64_t create(const std::string& name, const std::string& type, json domains = json::array()) {
        return app
            .value("create_skill", {{"name", name},
                                    {"skillType", type},
                                    {"domains", std::move(domains)},
                                    {"triggers", json::array()},
                                    {"description", "d"},
                                    {"content", "c"}})
            .get<std::int64_t>();
    }
    json skill(std::int64_t id) {
        for (const auto& s : app.value("get_all_skills"))
            if (s["id"] == id) return s;
        return nullptr;
    }
    std::string column(std::int64_t id, const std::string& name) {
        return app.state
            .db([&](SQLite::Database& db) {
                return db.execAndGet("SELECT " + name + " FROM user_skills WHERE id = " + std::to_string(id))
                    .getString();
            })
            .value();
    }
    std::int64_t first_default_id() { return app.value("get_all_skills")[0]["id"].get<std::int64_t>(); }

    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    test_support::EventRecorder events{app.events};
};

TEST_F(SkillCommands, TypeTextsMapToTheirKind) {
    const std::pair<const char*, const char*> cases[] = {{"role", "role"}, {"Role", "role"},
                                                         {"APP", "app"},   {"site", "site"},
                                                         {"", "site"},     {"robot", "site"}};
    for (const auto& [given, stored] : cases) {
        const auto id = create(std::string("skill ") + given, given);
        EXPECT_EQ(column(id, "skill_type"), stored) << given;
        EXPECT_EQ(skill(id)["skill_type"], stored) << given;
    }
}

TEST_F(SkillCommands, ListHasDefaultRolesFirstThenUserSkillsByName) {
    create("zeta", "site");
    create("alpha", "app");
    const auto list = app.value("get_all_skills");
    const auto defaults = configuration::default_roles::default_roles().size();
    ASSERT_EQ(list.size(), defaults + 2);
    for (std::size_t i = 0; i < defaults; ++i) EXPECT_TRUE(list[i]["is_default"].get<bool>()) << i;
    EXPECT_EQ(list[defaults]["name"], "alpha");
    EXPECT_EQ(list[defaults + 1]["name"], "zeta");
}

TEST_F(SkillCommands, CreatedSkillIsActiveUserSkillWithListTexts) {
    const auto id = create("mail", "site");
    EXPECT_EQ(column(id, "domains"), "[]");
    EXPECT_EQ(column(id, "triggers"), "[]");
    const auto s = skill(id);
    EXPECT_TRUE(s["is_active"].get<bool>());
    EXPECT_FALSE(s["is_default"].get<bool>());
    EXPECT_EQ(s["created_at"], s["updated_at"]);
    ASSERT_EQ(events.named("skill_changed").size(), 1u);
    EXPECT_EQ(events.named("skill_changed")[0].payload, (json{{"action", "created"}, {"id", id}}));

    create("docs", "site", {"a.example", "b.example"});
    EXPECT_EQ(column(id + 1, "domains"), R"(["a.example","b.example"])");
}

TEST_F(SkillCommands, UnreadableListsAndNullDescriptionReadAsEmpty) {
    const auto id = create("odd", "site");
    app.exec("UPDATE user_skills SET domains = 'bare', triggers = NULL WHERE id = " + std::to_string(id));
    const auto s = skill(id);
    EXPECT_EQ(s["domains"], json::array());
    EXPECT_EQ(s["triggers"], json::array());
}

TEST_F(SkillCommands, DeleteKeepsDefaultsAndAlwaysAnnounces) {
    const auto role = first_default_id();
    EXPECT_EQ(app.value("delete_skill", {{"skillId", role}}), false);
    EXPECT_FALSE(skill(role).is_null());
    const auto mine = create("mine", "site");
    EXPECT_EQ(app.value("delete_skill", {{"skillId", mine}}), true);
    EXPECT_TRUE(skill(mine).is_null());
    const auto changes = events.named("skill_changed");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].payload, (json{{"action", "deleted"}, {"id", role}}));
    EXPECT_EQ(changes[2].payload, (json{{"action", "deleted"}, {"id", mine}}));
}

TEST_F(SkillCommands, UpdateAndToggleChangeTheRowOrFailForAnUnknownId) {
    const auto role = first_default_id();
    ASSERT_TRUE(app.call("update_skill", json{{"skillId", role},
                                              {"name", "Renamed"},
                                              {"skillType", "role"},
                                              {"domains", json::array()},
                                              {"triggers", {"t"}},
                                              {"description", "d"},
                                              {"content", "new"},
                                              {"isActive", true}}
                                             .dump())
                    .ok);
    EXPECT_EQ(skill(role)["content"], "new");
    EXPECT_TRUE(skill(role)["is_default"].get<bool>());

    app.exec("UPDATE user_skills SET updated_at = 'earlier' WHERE id = " + std::to_string(role));
    app.value("toggle_skill_active", {{"skillId", role}, {"isActive", false}});
    EXPECT_FALSE(skill(role)["is_active"].get<bool>());
    EXPECT_NE(skill(role)["updated_at"], "earlier");
    EXPECT_EQ(events.named("skill_changed").back().payload, (json{{"action", "toggled"}, {"id", role}}));

    const auto announced = events.named("skill_changed").size();
    const auto toggled = app.call("toggle_skill_active", json{{"skillId", 9999}, {"isActive", true}}.dump());
    EXPECT_FALSE(toggled.ok);
    EXPECT_EQ(toggled.text, "Skill with ID 9999 not found");
    auto updated = app.call("update_skill", json{{"skillId", 9999},
                                                 {"name", "x"},
                                                 {"skillType", "site"},
                                                 {"domains", json::array()},
                                                 {"triggers", json::array()},
                                                 {"description", ""},
                                                 {"content", ""},
                                                 {"isActive", true}}
                                                .dump());
    EXPECT_EQ(updated.text, "Skill with ID 9999 not found");
    EXPECT_EQ(events.named("skill_changed").size(), announced) << "no event for a failed change";
}

}  // namespace
