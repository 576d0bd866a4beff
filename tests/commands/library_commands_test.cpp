// The library's commands on a real store: pages, the forms of their records,
// what deleting an automation takes with it, the refusal to delete the run in
// progress or its automation, and the saved-document history.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "entity/activity_item.hpp"
#include "repository/activity_log_repository.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"
#include "support/run_state_reset.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;
namespace runs = repository::automation_execution_repository;

class LibraryCommands : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_run_state(); }
    void TearDown() override { test_support::reset_run_state(); }

    template <class Op>
    auto db(Op&& op) {
        return app.state.db(std::forward<Op>(op)).value();
    }
    std::int64_t automation(const std::string& name) {
        return db([&](SQLite::Database& d) {
            return repository::automation_repository::save_automation(d, name, "o", "r", "{}");
        });
    }
    std::int64_t run_of(std::int64_t automation_id) {
        return db(
            [&](SQLite::Database& d) { return runs::create_execution_run(d, automation_id, std::nullopt); });
    }

    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
};

TEST_F(LibraryCommands, PagesOfAutomations) {
    EXPECT_EQ(app.value("get_all_automations"), json::array());
    EXPECT_EQ(app.value("get_automations_paginated", {{"limit", 5}, {"offset", 0}}),
              (json{{"data", json::array()}, {"total", 0}}));
    for (int i = 0; i < 21; ++i) automation("a" + std::to_string(i));
    EXPECT_EQ(app.value("get_all_automations").size(), 21u);
    EXPECT_EQ(app.value("get_automation_history").size(), 20u);
    const auto past_end = app.value("get_automations_paginated", {{"limit", 5}, {"offset", 40}});
    EXPECT_EQ(past_end, (json{{"data", json::array()}, {"total", 21}}));
    const auto one = app.value("get_automation_by_id", {{"automationId", 1}});
    EXPECT_TRUE(one["save_browser_profile"].is_number_integer());
    EXPECT_EQ(one["name"], "a0");
}

TEST_F(LibraryCommands, UnknownAutomationIsNamedInTheError) {
    const auto id = automation("gone");
    app.value("delete_automation", {{"automationId", id}});
    const auto answer = app.call("get_automation_by_id", json{{"automationId", id}}.dump());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Automation with ID " + std::to_string(id) + " not found");
}

TEST_F(LibraryCommands, DeletingAnAutomationTakesItsRunsAndSchedulesButNotItsActivity) {
    const auto id = automation("doomed");
    const auto kept = automation("kept");
    run_of(id);
    run_of(kept);
    db([&](SQLite::Database& d) {
        return repository::schedule_repository::create_schedule(
            d, {.automation_id = id, .recurrence_type = "daily", .hour = 9});
    });
    db([&](SQLite::Database& d) {
        return repository::activity_log_repository::save_activity_item(
            d, entity::activity_item::ActivityItem{.window_title = "Inbox", .automation_id = id});
    });

    app.value("delete_automation", {{"automationId", id}});
    const auto history = app.value("get_execution_history_paginated", {{"limit", 10}, {"offset", 0}});
    ASSERT_EQ(history["data"].size(), 1u);
    EXPECT_EQ(history["data"][0]["run"]["automation_id"], kept);
    EXPECT_EQ(app.value("get_all_schedules"), json::array());
    const auto items = app.value("get_activity_logs_by_automation", {{"automationId", id}});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["window_title"], "Inbox");
}

TEST_F(LibraryCommands, TheRunInProgressAndItsAutomationCannotBeDeleted) {
    const auto busy = automation("busy");
    const auto idle = automation("idle");
    const auto running = run_of(busy);
    const auto finished = run_of(busy);
    const auto idle_run = run_of(idle);
    {
        auto lease = engine::automation_agent_engine::RUN_SLOT().take().value();
        {
            auto& run_id = engine::automation_agent_engine::CURRENT_EXECUTION_RUN_ID();
            std::lock_guard lock(run_id.mutex);
            run_id.value = running;
        }

        auto refused = app.call("delete_automation", json{{"automationId", busy}}.dump());
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.text.find("running"), std::string::npos) << refused.text;
        refused = app.call("delete_execution_run", json{{"runId", running}}.dump());
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.text.find("in progress"), std::string::npos) << refused.text;

        app.value("delete_execution_run", {{"runId", finished}});
        app.value("delete_execution_run", {{"runId", idle_run}});
        app.value("delete_automation", {{"automationId", idle}});
        std::move(lease).give_back({});
    }
    EXPECT_EQ(app.value("get_automation_execution_history", {{"limit", 10}}).size(), 1u);
    // The run id outlives the run in the globals; a free slot is what counts.
    app.value("delete_automation", {{"automationId", busy}});
    EXPECT_EQ(app.value("get_all_automations"), json::array());
    app.value("delete_execution_run", {{"runId", 12345}});
}

TEST_F(LibraryCommands, SavedDocumentHistoryFullTextAndRemoval) {
    app.exec(
        "INSERT INTO activity_full_text (dateofentry, window_title, edited_full_text) VALUES "
        "('2026-05-01', 'Old note', 'old'), ('2026-05-03', 'New note', 'line one'), ('', 'Undated', 'x')");
    EXPECT_EQ(app.value("get_activity_history", {{"offset", 0}, {"limit", 10}}),
              (json{{2, "New note", "2026-05-03"}, {1, "Old note", "2026-05-01"}}));
    EXPECT_EQ(app.value("get_activity_history", {{"offset", 1}, {"limit", 10}}),
              (json{{1, "Old note", "2026-05-01"}}));
    EXPECT_EQ(app.value("get_activity_full_text_by_id", {{"id", 2}}),
              (json{"New note", "Document Title: New note\nDate of Entry: 2026-05-03\n\nline one"}));
    EXPECT_EQ(app.value("get_activity_full_text_by_id", {{"id", 99}}), nullptr);

    EXPECT_EQ(app.value("delete_activity", {{"id", 2}}), true);
    EXPECT_EQ(app.value("delete_activity", {{"id", 2}}), true) << "blanking a blank row still changes it";
    EXPECT_EQ(app.value("delete_activity", {{"id", 99}}), false);
    EXPECT_EQ(app.value("get_activity_history", {{"offset", 0}, {"limit", 10}}),
              (json{{1, "Old note", "2026-05-01"}}));
    EXPECT_EQ(app.value("get_activity_full_text_by_id", {{"id", 2}}),
              (json{"", "Document Title: \nDate of Entry: \n\n"}));
}

}  // namespace
