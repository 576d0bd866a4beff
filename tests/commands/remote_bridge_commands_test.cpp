// The window's bridge commands and the remote task command through the
// registry, on a real store.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/remote_bridge/bridge_state.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "support/mock_http_server.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;
namespace engine_run = engine::automation_agent_engine;

// Run state is process-wide, so every test starts and ends with it reset.
class RemoteBridgeCommands : public ::testing::Test {
protected:
    RemoteBridgeCommands() {
        test_support::reset_run_state();
        // Live runs left by earlier tests would otherwise still be visible to this test.
        repository::run_records::forget_live_runs_for_tests();
    }
    ~RemoteBridgeCommands() override {
        // Waits for the run slot before shutting the runtime down, so a run still holding the slot
        // can finish its work first.
        EXPECT_TRUE(engine_run::RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
        app.runtime.shutdown();
        test_support::reset_run_state();
    }

    std::int64_t automation(const std::string& name) {
        return app.state
            .db([&](SQLite::Database& db) {
                // value() below makes a failed save stop the test. The id it returns is the
                // automation's row id.
                return repository::automation_repository::save_automation(db, name, "o", "", "");
            })
            .value();
    }

    // Declared before app, so the directory exists when app opens its store there and is removed
    // only after app is gone.
    test_support::TempDir dir;
    commands_test::TestApp app{dir.path()};
};

TEST_F(RemoteBridgeCommands, DetailsFindAnyRunByItsIdAndHistoryTakesItsLimit) {
    const auto id = automation("Weekly report");
    const auto oldest = repository::run_records::open_execution_run(app.context, id, "only March").value();
    ASSERT_TRUE(repository::run_records::record_action_step(app.context, oldest, 1, "Open the sheet", "CLICK:3"));
    // Backdating this run makes it the oldest of 101, so the unlimited history lists it last, as
    // checked further down.
    app.exec("UPDATE automation_execution_runs SET started_at = '2020-01-01T00:00:00.000000+00:00' WHERE id = " +
             std::to_string(oldest));
    // 100 more runs, 101 in all, to show that a limit of -1 returns every run.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(repository::run_records::open_execution_run(app.context, id, std::nullopt));

    const auto details = app.value("get_execution_details_command", {{"executionRunId", oldest}});
    EXPECT_EQ(details.at("run").at("id"), oldest);
    EXPECT_EQ(details.at("run").at("automation_name"), "Weekly report");
    EXPECT_EQ(details.at("run").at("additional_instructions"), "only March");
    // The run is still open and has never failed, so its error is null.
    EXPECT_TRUE(details.at("run").at("error").is_null());
    ASSERT_EQ(details.at("steps").size(), 1u);
    const auto step = details.at("steps").at(0);
    EXPECT_EQ(step.at("step_number"), 1);
    EXPECT_EQ(step.at("explanation"), "Open the sheet");
    EXPECT_EQ(step.at("next_step"), "CLICK:3");
    // Step rows are answered without their run id and creation time columns.
    EXPECT_FALSE(step.contains("execution_run_id"));
    EXPECT_FALSE(step.contains("created_at"));
    auto missing = app.call("get_execution_details_command", R"({"executionRunId": 9999})");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "Execution run 9999 not found");

    struct Case {
        int limit;
        std::size_t runs;
    };
    // A limit of 0 gives no runs, -1 gives all 101, and 3 gives three.
    for (const Case c : {Case{0, 0}, Case{-1, 101}, Case{3, 3}}) {
        const auto history = app.value("get_execution_history_command", {{"limit", c.limit}});
        EXPECT_EQ(history.size(), c.runs) << c.limit;
    }
    EXPECT_EQ(app.value("get_execution_history_command", {{"limit", -1}}).back().at("id"), oldest);
    // A limit sent as a string is rejected instead of converted.
    EXPECT_FALSE(app.call("get_execution_history_command", R"({"limit": "3"})").ok);
}

TEST_F(RemoteBridgeCommands, AutomationsStatusAndANewCode) {
    const auto id = automation("Saved");
    const auto list = app.value("get_all_automations_command");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(0).at("id"), id);
    EXPECT_EQ(list.at(0).at("name"), "Saved");

    const auto code = app.value("regenerate_pairing_code").get<std::string>();
    // A pairing code is six characters long. Status reports the same code.
    EXPECT_EQ(code.size(), 6u);
    const auto status = app.value("get_remote_bridge_status");
    EXPECT_EQ(status.at("pairing_code"), code);
    EXPECT_EQ(status.at("connected_clients"), 0);
    // Stopping with no remote task running still answers success with this text.
    EXPECT_EQ(app.value("stop_remote_task"), "Task stopped");
}

TEST_F(RemoteBridgeCommands, StartingOnATakenPortFailsWithTheBindText) {
    // The mock server keeps its port bound, and the environment variable below points the bridge
    // at that same address, so the bind has to fail.
    test_support::MockHttpServer holder;  // holds the port
    const std::string port = std::to_string(holder.port());
    test_support::ScopedEnv listen({{"VESTREL_BRIDGE_LISTEN", "127.0.0.1:" + port}});
    const auto started = app.call("start_remote_bridge");
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.text, "Failed to bind to port " + port + ": Address already in use");
    // A failed bind leaves the bridge reported as not running.
    EXPECT_FALSE(app.value("get_remote_bridge_status").at("running").get<bool>());
}

TEST_F(RemoteBridgeCommands, RemoteTasksDecodeTheirArgumentsAndRespectTheRunInProgress) {
    // taskDescription is required even when automationId is given.
    EXPECT_FALSE(app.call("execute_remote_task", R"({"automationId": 1})").ok) << "taskDescription is required";
    // A null agentMode is accepted. An empty description with no automation id is refused with its
    // own text.
    const auto empty = app.call("execute_remote_task", R"({"taskDescription": "", "agentMode": null})");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.text, "No task description or automation ID provided");
    const auto unknown = app.call("execute_remote_task", R"({"taskDescription": "", "automationId": 4040})");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.text, "Automation with ID 4040 not found");

    // Holding the run slot's lease makes the next valid remote task refuse with
    // kRunInProgressText.
    auto lease = engine_run::RUN_SLOT().take();
    ASSERT_TRUE(lease);
    const auto refused = app.call("execute_remote_task", R"({"taskDescription": "write the summary", "agentMode": true})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, engine_run::kRunInProgressText);
    // The refusal comes before anything is saved: no automation was stored for the task.
    EXPECT_TRUE(app.value("get_all_automations_command").empty()) << "nothing was stored";
    // Giving the lease back frees the slot, so the destructor's wait_until_free succeeds.
    std::move(*lease).give_back({});
}

}  // namespace
