// The front end's cloud commands against a store and a mock cloud service.
#include "engine/cloud_commands/cloud_commands.hpp"
#include "engine/cloud_commands/cloud_policy.hpp"

#include <gtest/gtest.h>

#include "cloud_service_fixture.hpp"
#include "core/time.hpp"

namespace {

namespace cloud_cmd = engine::cloud_commands;
using test_support::MockResponse;

// Hands the shared fixture this test's own AppState in SetUp, which gives it a database, a
// signed-in user and one saved automation.
class CloudCommands : public cloud_test::CloudServiceFixture {
protected:
    void SetUp() override { attach(state); }
    configuration::state::AppState state;
};

TEST_F(CloudCommands, StopEndsTheLocalRunEvenWhenTheCloudStopFails) {
    server.on("POST", "/api/cloud/execute/stop", MockResponse::json(200, "{}"));
    // A successful stop sets the process-wide stop flag that the local agent reads.
    ASSERT_TRUE(cloud_cmd::stop_cloud_execution(state, "run-1").has_value());
    EXPECT_TRUE(engine::automation_agent_engine::SHOULD_STOP_EXECUTION);
    EXPECT_EQ(server.requests().at(0).body, R"({"execution_run_id":"run-1"})");

    // The flag is process-wide, so it is cleared before each case to show that each case sets it
    // again.
    engine::automation_agent_engine::SHOULD_STOP_EXECUTION = false;
    server.on("POST", "/api/cloud/execute/stop",
              [](const test_support::RecordedRequest&) { return MockResponse::text(502, "down"); });
    EXPECT_EQ(cloud_cmd::stop_cloud_execution(state, "run-1").error(), "Cloud stop failed (502 Bad Gateway): down");
    // Even when the cloud refuses the stop, the local flag is set, so the local run still ends.
    EXPECT_TRUE(engine::automation_agent_engine::SHOULD_STOP_EXECUTION);

    engine::automation_agent_engine::SHOULD_STOP_EXECUTION = false;
    sign_out();
    // Signed out, the call fails with the sign-in error before sending anything, yet still sets
    // the flag.
    EXPECT_EQ(cloud_cmd::stop_cloud_execution(state, "run-1").error(), "No valid auth token — please sign in.");
    EXPECT_TRUE(engine::automation_agent_engine::SHOULD_STOP_EXECUTION);
    EXPECT_EQ(server.request_count(), 2u) << "signed out, nothing is sent";
}

TEST_F(CloudCommands, ServiceAnswersBecomeThePagesRecords) {
    server.on("POST", "/api/cloud/user/assign-vm",
              MockResponse::json(200, R"({"success":true,"vm_ip":"203.0.113.4","already_assigned":true})"));
    server.on("POST", "/api/dcv/get-connection-url",
              MockResponse::json(200, R"({"url":"https://viewer","sessionId":"s1","expiresIn":300,"auth_token":"secret"})"));
    server.on("POST", "/api/cloud/execution/takeover-complete", MockResponse::json(200, "{}"));

    // The VM record lists every field the page reads, writing absent ones as null.
    EXPECT_EQ(cloud_cmd::assign_cloud_vm(state).value().dump(),
              R"({"success":true,"vm_ip":"203.0.113.4","hostname":null,"chrome_ready":null,"already_assigned":true})");
    // The DCV record renames sessionId and expiresIn to session_id and expires_in and fills
    // missing fields with null.
    EXPECT_EQ(cloud_cmd::get_dcv_connection_url(state).value().dump(),
              R"({"url":"https://viewer","vm_ip":null,"hostname":null,"session_id":"s1","expires_in":300})")
        << "the service's auth token stays here";
    ASSERT_TRUE(cloud_cmd::complete_cloud_takeover(state, "run-9").has_value());
    EXPECT_EQ(server.requests().back().body, R"({"execution_run_id":"run-9"})");
}

TEST_F(CloudCommands, AutomationColumnsAreCheckedAndStamped) {
    // Only exact lowercase targets are accepted, so "Cloud" is rejected.
    EXPECT_EQ(cloud_cmd::set_automation_execution_target(state, automation_id, "Cloud", true).error(),
              "Invalid execution_target: Cloud");
    ASSERT_TRUE(cloud_cmd::set_automation_execution_target(state, automation_id, "cloud", false).has_value());
    ASSERT_TRUE(cloud_cmd::set_automation_cloud_id(state, automation_id, 77).has_value());
    ASSERT_TRUE(cloud_cmd::set_automation_cloud_id(state, automation_id + 100, 1).has_value()) << "no row, no error";
    const auto id = std::to_string(automation_id);
    // One concatenated text reads three columns at once: the target "cloud", save_browser_profile
    // stored as 0 for false, and the cloud id 77.
    EXPECT_EQ(first_text("SELECT execution_target || ' ' || save_browser_profile || ' ' || cloud_automation_id "
                         "FROM automations WHERE id = " + id),
              "cloud 0 77");
    const auto updated_at = first_text("SELECT updated_at FROM automations WHERE id = " + id);
    // The writes above set updated_at to a timestamp that core::time::parse accepts.
    EXPECT_TRUE(core::time::parse(updated_at).has_value()) << updated_at;
}

TEST_F(CloudCommands, TheSwitchIsStored) {
    ASSERT_TRUE(cloud_cmd::set_cloud_enabled(state, false).has_value());
    EXPECT_FALSE(cloud_cmd::read_cloud_enabled(state));
    ASSERT_TRUE(cloud_cmd::set_cloud_enabled(state, true).has_value());
    EXPECT_TRUE(cloud_cmd::read_cloud_enabled(state));
    // The switch is stored as the text "true" under the cloud_enabled setting.
    EXPECT_EQ(settings::access::read_setting_value(state, "cloud_enabled"), "true");
}

}  // namespace
