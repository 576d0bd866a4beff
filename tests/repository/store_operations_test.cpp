// Operations that read or write several rows under one hold of the connection:
// the chosen role, and the answered intake questions.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"
#include "repository/automation_repository.hpp"
#include "repository/clarification_repository.hpp"
#include "repository/cloud_repository.hpp"
#include "repository/role_skill.hpp"
#include "repository/settings_repository.hpp"
#include "support/test_database.hpp"

namespace {

using repository::role_skill::active_role_skill;

// Replaces the skills with three rows. Row 2 is active and typed 'Role', with NULL domains and
// triggers that are not a list. Row 3 is a role but inactive. Row 4 is active but typed 'app'.
class RoleSkill : public ::testing::Test {
protected:
    void SetUp() override {
        db().exec("DELETE FROM user_skills");
        db().exec(
            "INSERT INTO user_skills (id, name, skill_type, domains, triggers, content, is_active) VALUES "
            "(2, 'Analyst', 'Role', NULL, 'not a list', 'Be precise', 1), "
            "(3, 'Resting', 'role', '[\"a\"]', '[]', 'x', 0), "
            "(4, 'Editor', 'app', '[]', '[]', 'x', 1)");
    }
    // An ASSERT in this helper returns only from the helper, so a failed write is reported and the
    // caller's check still runs.
    void select(const std::string& value) {
        ASSERT_TRUE(repository::settings_repository::insert_or_update_setting(db(), {"selected_role", value}));
    }
    SQLite::Database& db() { return store.db(); }

    test_support::TestDatabase store;
};

// Only "+2" and "2" select anything. Zero, negatives, non-numbers and empty text give no role, and
// so do the ids of an inactive role, a non-role skill and a missing row.
TEST_F(RoleSkill, OnlyAPositiveIdOfAnActiveRoleSelectsIt) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", std::nullopt},  {"-3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"+2", 2},            {"2", 2},             {"3", std::nullopt},   {"4", std::nullopt},
        {"99", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        select(value);
        const auto role = active_role_skill(db());
        EXPECT_EQ(role ? std::optional(role->id) : std::nullopt, expected) << "selected_role " << value;
    }
}

// Row 2 counts as a role though its type is written 'Role'. Its NULL domains and its non-list
// triggers both read as empty lists.
TEST_F(RoleSkill, ListsThatAreNullOrNotListsReadEmpty) {
    select("2");
    const auto role = active_role_skill(db());
    ASSERT_TRUE(role);
    EXPECT_EQ(role->name, "Analyst");
    EXPECT_EQ(role->domains, std::vector<std::string>{});
    EXPECT_EQ(role->triggers, std::vector<std::string>{});
    EXPECT_EQ(role->content, "Be precise");

    db().exec("DROP TABLE user_skills");
    EXPECT_FALSE(active_role_skill(db())) << "a store error gives no role";
}

TEST(AnsweredClarifications, ThePairsStandOrFallTogether) {
    test_support::TestDatabase store;
    auto& db = store.db();
    namespace repo = repository::clarification_repository;
    // Two answered pairs for automation 7 become two rows, each marked answered with a time.
    ASSERT_TRUE(repo::store_answered_clarifications(db, 7, {{"Where?", "Home"}, {"When?", "Now"}}));
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM pending_clarifications WHERE status = 'answered' AND "
                            "answered_at IS NOT NULL AND automation_id = 7")
                  .getInt(),
              2);

    // The trigger aborts only the second pair's insert. Automation 8 still ends with no rows, so
    // the first insert was undone with it, and the error carries the trigger's message.
    db.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON pending_clarifications WHEN NEW.question = 'Bad?' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto failed = repo::store_answered_clarifications(db, 8, {{"Good?", "Yes"}, {"Bad?", "No"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "refused");
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM pending_clarifications WHERE automation_id = 8").getInt(), 0)
        << "the first pair went with the second";
    EXPECT_TRUE(repo::store_answered_clarifications(db, std::nullopt, {})) << "nothing to store";
}

TEST(ImportedAutomation, AFailingDescriptionLeavesNoAutomation) {
    test_support::TestDatabase store;
    auto& db = store.db();
    db.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF nl_description ON automations "
        "BEGIN SELECT RAISE(ABORT, 'no description'); END");
    namespace repo = repository::automation_repository;
    // The trigger fails the description update that follows the insert. The automation count stays
    // 0, so the insert is undone too, and the error is the trigger's text.
    const auto saved = repo::save_imported_automation(db, "Mail", "Send mail", "{}", std::string("Sends it"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "no description");
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM automations").getInt(), 0);
    EXPECT_TRUE(repo::save_imported_automation(db, "Mail", "Send mail", "{}", std::nullopt))
        << "without a description the second statement is not run";
}

TEST(CloudSettingsOfAnAutomation, AreStoredWithTheFlagAsANumber) {
    test_support::TestDatabase store;
    auto& db = store.db();
    namespace repo = repository::cloud_repository;
    const auto id = repository::automation_repository::save_automation(db, "Mail", "Send", "", "").value();
    // Each setter returns the number of rows changed: 1 for the saved automation and 0 for an id
    // past it. The false flag is stored as the number 0.
    EXPECT_EQ(repo::set_cloud_automation_id(db, id, 42).value(), 1);
    EXPECT_EQ(repo::set_execution_target(db, id, "cloud", false).value(), 1);
    EXPECT_EQ(repo::set_execution_target(db, id + 1, "cloud", true).value(), 0);
    EXPECT_EQ(db.execAndGet("SELECT cloud_automation_id || '|' || execution_target || '|' || save_browser_profile "
                            "FROM automations")
                  .getString(),
              "42|cloud|0");
}

// A store with the mirror row of a delegated run still running, on a new automation.
class CloudRuns : public ::testing::Test {
protected:
    // Saves a fresh automation and records a delegated run on it with no hostname and no parent
    // local run, returning the run's id or the error.
    core::Result<std::int64_t> running_run() {
        const auto automation =
            repository::automation_repository::save_automation(db, "Mail", "Send", "", "").value();
        return repository::cloud_repository::insert_cloud_run(db, {.automation_id = automation,
                                                                   .proxy_execution_run_id = "run-9",
                                                                   .vm_ip = "10.0.0.5",
                                                                   .hostname = std::nullopt,
                                                                   .parent_local_run_id = std::nullopt});
    }

    // Members are built in declaration order: store first, then db from it, then id by calling
    // running_run, which needs both. Reordering them would use db before it is bound.
    test_support::TestDatabase store;
    SQLite::Database& db = store.db();
    const core::Result<std::int64_t> id = running_run();
};

// A new run starts as running with step index 0. Marking it completed sets the status, the message
// and a completion time. Marking an id with no row still reports success, and the single row is
// unchanged.
TEST_F(CloudRuns, ADelegatedRunIsRecordedRunningThenFinished) {
    namespace repo = repository::cloud_repository;
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(db.execAndGet("SELECT status || '|' || proxy_execution_run_id || '|' || vm_ip || '|' || "
                            "IFNULL(hostname, 'NULL') || '|' || last_seen_step_index FROM cloud_execution_runs")
                  .getString(),
              "running|run-9|10.0.0.5|NULL|0");
    ASSERT_TRUE(repo::mark_cloud_run_terminal(db, *id, "completed", "Done", std::nullopt));
    ASSERT_TRUE(repo::mark_cloud_run_terminal(db, *id + 1, "failed", "", std::nullopt));
    EXPECT_EQ(db.execAndGet("SELECT status || '|' || completion_message || '|' || (completed_at IS NOT NULL) "
                            "FROM cloud_execution_runs")
                  .getString(),
              "completed|Done|1");
}

// What the cloud service sends back for a delegated run is stored with the
// run's typed secrets masked: in its message, and in its data whatever JSON type
// carries one; the user's own words that share bytes with one stay.
TEST_F(CloudRuns, ACloudRunsMessageAndDataAreStoredWithTheTypedSecretsMasked) {
    namespace repo = repository::cloud_repository;
    ASSERT_TRUE(id) << id.error();
    // Both values are remembered as typed secrets before the write and forgotten right after it,
    // so any masking in the stored row happened when the run was marked.
    const std::vector<std::string> secrets{"johnsmith!2024", "850453713335"};
    core::typed_secrets::remember(secrets);
    const nlohmann::json data = {{"user", "johnsmith"}, {"pin", 850453713335}, {"steps", 2}};
    ASSERT_TRUE(
        repo::mark_cloud_run_terminal(db, *id, "completed", "Typed johnsmith!2024 for johnsmith", data));
    core::typed_secrets::forget_all();
    SQLite::Statement row(db, "SELECT completion_message, extracted_data FROM cloud_execution_runs");
    ASSERT_TRUE(row.executeStep());
    // The 14-character secret in the message becomes secure_text_mask(14), while the bare user
    // name, which is only part of that secret, stays.
    EXPECT_EQ(row.getColumn(0).getString(), "Typed " + core::secure_text_mask(14) + " for johnsmith");
    // In the data, the 12-digit JSON number is replaced by the mask string for length 12; the
    // other values keep their types.
    EXPECT_EQ(nlohmann::json::parse(row.getColumn(1).getString()),
              (nlohmann::json{{"user", "johnsmith"}, {"pin", core::secure_text_mask(12)}, {"steps", 2}}));
}

}  // namespace
