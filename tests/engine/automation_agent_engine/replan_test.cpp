// Re-planning a stuck run against the loopback Claude service and a real store.
#include "engine/automation_agent_engine/replan.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "configuration/database.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "repository/automation_repository.hpp"
#include "settings/access.hpp"
#include "support/mock_claude.hpp"
#include "support/run_state_reset.hpp"
#include "support/temp_dir.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::automation_agent_engine;
using json = nlohmann::json;

// Each test uses a real SQLite store in a temporary directory, settings that select Claude with a
// key, and a saved automation. Every "automation_replanned" payload is collected.
class Replan : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        // The database file lives under the fixture's temp directory, so each test starts empty.
        run.store.set_connection(configuration::database::initialize_database(dir / "data").value());
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_choice", "claude"));
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_key_claude", "key-1"));
        run.events.listen_any([this](const std::string& name, const json& payload) {
            // Only re-plan announcements are kept; other events are ignored.
            if (name == "automation_replanned") announced.push_back(payload);
        });
        const auto id = run.store
                            .db([](SQLite::Database& db) {
                                return repository::automation_repository::save_automation(
                                    db, "Newsletter", "Sign up for the newsletter", "", "{}");
                            })
                            .value();
        // The automation is read back from the store so that its id and empty description match
        // what the database holds.
        automation = stored(id);
    }
    void TearDown() override { test_support::reset_run_state(); }

    // The first `.value()` unwraps the database call's result and the second unwraps the lookup's
    // optional, so an unknown id fails the test.
    entity::automation::Automation stored(std::int64_t id) {
        return run.store
            .db([&](SQLite::Database& db) {
                return repository::automation_repository::get_automation_by_id(db, id);
            })
            .value()
            .value();
    }
    // The reason and the step count 7 are fixed; 7 shows up in the request as "7 steps taken".
    core::Result<std::string> replan(const std::vector<std::string>& actions = {}) {
        return trigger_replan(run.context, automation, actions, "the form never loads", 7);
    }

    // `claude` is declared before `run`, so the loopback service is up before the run is built.
    test_support::MockClaude claude;
    test_support::TempDir dir;
    test_support::TestRun run;
    entity::automation::Automation automation;
    std::vector<json> announced;
};

TEST_F(Replan, TheRequestTheNewPlanAndItsAnnouncement) {
    // The planner's "NAME:" line is not part of the plan that is returned and stored.
    claude.reply({"NAME: Newsletter\n1. Open the site\n2. Use the footer form"});
    const auto plan = replan();
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(*plan, "1. Open the site\n2. Use the footer form");

    const std::string expected =
        "REPLAN NEEDED - The executor got stuck and needs a NEW approach.\n\nOBJECTIVE: Sign up for the "
        "newsletter\n\nWHAT WAS TRIED (execution history - 7 steps taken):\nNo actions were recorded\n\nWHY "
        "IT GOT "
        "STUCK: the form never loads\n\nPREVIOUS PLAN THAT DIDN'T WORK:\n(no previous plan)\n\nYOUR TASK: "
        "Create a "
        "COMPLETELY DIFFERENT plan to achieve the objective.\n- DO NOT repeat what was already tried\n- "
        "Consider "
        "alternative apps, different websites, or simpler approaches\n- Learn from what failed and avoid "
        "similar "
        "patterns\n- If something was clicked multiple times without progress, that element probably doesn't "
        "work\n- If a site/app seems unresponsive, try a different one";
    // Exactly one request reached the planner; its user text contains the whole re-plan prompt.
    ASSERT_EQ(claude.asked().size(), 1u);
    EXPECT_NE(claude.asked()[0].user.find(expected), std::string::npos) << claude.asked()[0].user;

    // The new plan replaces the automation's stored description.
    EXPECT_EQ(stored(automation.id).nl_description, *plan);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], (json{{"automationId", automation.id}, {"replanNumber", 1}, {"newPlan", *plan}}));

    // Reloaded so that the first plan is passed in as the previous plan of the second re-plan.
    automation = stored(automation.id);
    claude.reply({"NAME: Newsletter\n1. Search for the newsletter\n2. Sign up there"});
    // The given actions are numbered in order in the history section of the request.
    ASSERT_TRUE(replan({"ClickElement: CLICK:3", "TypeText: TYPE:4:me"}).has_value());
    const std::string second = claude.asked().at(1).user;
    EXPECT_NE(second.find("steps taken):\n1. ClickElement: CLICK:3\n2. TypeText: TYPE:4:me\n\n"),
              std::string::npos);
    EXPECT_NE(second.find("DIDN'T WORK:\n1. Open the site\n2. Use the footer form\n\n"), std::string::npos);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1]["replanNumber"], 2);

    // A third re-plan is refused before any request is made, but the counter still rises to 3.
    const auto third = replan();
    ASSERT_FALSE(third.has_value());
    EXPECT_EQ(third.error(), "Maximum replan count exceeded");
    EXPECT_EQ(claude.request_count(), 2u) << "the third request asks no planner";
    EXPECT_EQ(REPLAN_COUNT.load(), 3);
}

TEST_F(Replan, AnAnswerThatIsNoPlan) {
    // A direct response and a blank answer are both rejected as plans.
    for (const char* answer : {"DIRECT_RESPONSE\nHello there!", "   "}) {
        // Resetting the counter makes each answer a first re-plan, so the limit cannot cause its
        // failure.
        REPLAN_COUNT = 0;
        claude.reply({answer});
        const auto plan = replan();
        ASSERT_FALSE(plan.has_value()) << answer;
        EXPECT_TRUE(plan.error().starts_with("Replan failed: ")) << plan.error();
    }
    // A rejected answer leaves the stored description empty and announces nothing.
    EXPECT_EQ(stored(automation.id).nl_description, std::nullopt);
    EXPECT_TRUE(announced.empty());
}

TEST_F(Replan, AFailedPlannerOrStoreAnnouncesNothing) {
    // The service answers with HTTP status 400.
    claude.fail(400);
    const auto failed = replan();
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Replan failed: ")) << failed.error();

    // The trigger aborts every update of `automations`, so the planner succeeds but the plan
    // cannot be stored.
    ASSERT_TRUE(run.store.db([](SQLite::Database& db) {
        db.exec(
            "CREATE TRIGGER frozen BEFORE UPDATE ON automations BEGIN SELECT RAISE(ABORT, 'frozen'); END");
    }));
    claude.reply({"NAME: Newsletter\n1. Open the site\n2. Sign up"});
    const auto unstored = replan();
    ASSERT_FALSE(unstored.has_value());
    // A store failure has its own prefix, and the database's message "frozen" is carried into it.
    EXPECT_TRUE(unstored.error().starts_with("Failed to update automation: ")) << unstored.error();
    EXPECT_NE(unstored.error().find("frozen"), std::string::npos);
    EXPECT_TRUE(announced.empty());
}

TEST_F(Replan, AMissingKeyReachesThePlannerAsTheEmptyText) {
    // The empty key is passed on as it is; the Claude client refuses it before any request is
    // sent.
    ASSERT_TRUE(settings::access::write_setting(run.store, "api_key_claude", ""));
    const auto plan = replan();
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), "Replan failed: Claude API key is not configured")
        << "the client refuses it, not the re-plan";
    EXPECT_EQ(claude.request_count(), 0u);
}

}  // namespace
