/*
 * Tests the cloud client's free functions against a loopback mock HTTP server that
 * VESTREL_CLOUD_URL points at. Each call sends a bearer token and, where it has a payload, a JSON
 * body. Each returns either a value or an error string. The mock records every request, so tests
 * check targets, headers and bodies after the calls. Further cases cover optional request members,
 * the accepted shapes of the run id, the error texts of failed calls, the checks made before
 * anything is sent, and parsing of status answers.
 */
#include "engine/cloud_client/cloud_client.hpp"

#include <gtest/gtest.h>

#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace cloud = engine::cloud_client;
using test_support::MockHttpServer;
using test_support::MockResponse;
using test_support::ScopedEnv;

struct CloudFixture : testing::Test {
    MockHttpServer server;
    // Declared after server, so the server already exists when its base_url is read here.
    ScopedEnv env{{"VESTREL_CLOUD_URL", server.base_url()}};
};

using CloudClient = CloudFixture;

TEST_F(CloudClient, SendsEachCallAsTheServiceExpects) {
    server.on("POST", "/api/cloud/automations/create", MockResponse::json(200, R"({"success":true,"id":7})"));
    // The extra member in this answer is ignored, and the numeric run id 42 is read back as the
    // string "42".
    server.on("POST", "/api/cloud/execute/start",
              MockResponse::json(200, R"({"execution_run_id":42,"vm_ip":"203.0.113.9","extra":1})"));
    server.on("GET", "/api/cloud/execution/status", MockResponse::json(200, R"({"status":"running"})"));
    server.on("POST", "/api/cloud/execute/stop", MockResponse::json(200, "{}"));
    server.on("POST", "/api/cloud/execution/takeover-complete", MockResponse::json(200, "{}"));
    server.on("POST", "/api/cloud/user/assign-vm", MockResponse::json(200, R"({"success":true,"chrome_ready":false})"));
    server.on("POST", "/api/dcv/get-connection-url",
              MockResponse::json(200, R"({"url":"https://v","vmIp":"1.2.3.4","expiresIn":60,"auth_token":"s"})"));

    EXPECT_EQ(cloud::create_cloud_automation("tok", "Name", "Do it", std::nullopt).value(), 7);
    const auto started = cloud::start_execution("tok", 7, std::nullopt, true).value();
    EXPECT_EQ(started.execution_run_id, "42");
    EXPECT_EQ(started.vm_ip, "203.0.113.9");
    EXPECT_EQ(started.hostname, std::nullopt);
    // A run id holding a space, an ampersand and an equals sign shows that query values are
    // percent-encoded, as the third request's target confirms.
    EXPECT_EQ(cloud::get_status("tok", "run 1&x=2", 4).value().status, "running");
    ASSERT_TRUE(cloud::stop_execution("tok", "r1").has_value());
    ASSERT_TRUE(cloud::notify_takeover_complete("tok", "r1").has_value());
    const auto vm = cloud::assign_vm("tok").value();
    EXPECT_TRUE(vm.success);
    EXPECT_EQ(vm.chrome_ready, false);
    EXPECT_EQ(vm.already_assigned, std::nullopt);
    const auto dcv = cloud::get_dcv_connection_url("tok").value();
    EXPECT_EQ(dcv.vm_ip, "1.2.3.4");
    EXPECT_EQ(dcv.expires_in, 60u);

    // Requests are recorded in call order, so index 0 is the create call, 1 the start call, and so
    // on down to 6 for the DCV call.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 7u);
    for (const auto& request : requests) EXPECT_EQ(request.header("Authorization"), "Bearer tok") << request.target;
    EXPECT_EQ(requests[0].body, R"({"name":"Name","objective":"Do it"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].body, R"({"automation_id":7,"save_profile":true})");
    EXPECT_EQ(requests[2].target, "/api/cloud/execution/status?execution_run_id=run%201%26x%3D2&since_step=4");
    // The status call is a GET without a body and carries no Content-Type header.
    EXPECT_FALSE(requests[2].has_header("Content-Type"));
    EXPECT_EQ(requests[3].body, R"({"execution_run_id":"r1"})");
    EXPECT_EQ(requests[4].body, R"({"execution_run_id":"r1"})");
    // assign-vm is posted with an empty body and no Content-Type, while the DCV call sends an
    // empty JSON object.
    EXPECT_EQ(requests[5].body, "");
    EXPECT_FALSE(requests[5].has_header("Content-Type"));
    EXPECT_EQ(requests[6].body, "{}");
}

TEST_F(CloudClient, WritesOptionalRequestMembersOnlyWhenGiven) {
    server.on("POST", "/api/cloud/automations/create", MockResponse::json(200, R"({"id":1})"));
    server.on("POST", "/api/cloud/execute/start", MockResponse::json(200, R"({"execution_run_id":"r"})"));
    ASSERT_TRUE(cloud::create_cloud_automation("t", "n", "o", "d").has_value());
    ASSERT_TRUE(cloud::start_execution("t", -3, "more", false).has_value());
    // Optional arguments appear only when given: nl_description follows objective, and
    // additional_instructions sits between automation_id and save_profile. A negative automation
    // id is sent as it is.
    EXPECT_EQ(server.requests()[0].body, R"({"name":"n","objective":"o","nl_description":"d"})");
    EXPECT_EQ(server.requests()[1].body, R"({"automation_id":-3,"additional_instructions":"more","save_profile":false})");
}

TEST_F(CloudClient, ReadsTheRunIdOfEveryShape) {
    // The run id may be a string or a number. Null, booleans, arrays and objects give an error
    // quoting the value as JSON, and a missing member gives the start call's parse error.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"execution_run_id":"abc"})", "abc"},
        {R"({"execution_run_id":42})", "42"},
        {R"({"execution_run_id":null})", "Unexpected execution_run_id shape: null"},
        {R"({"execution_run_id":true})", "Unexpected execution_run_id shape: true"},
        {R"({"execution_run_id":[1]})", "Unexpected execution_run_id shape: [1]"},
        {R"({"execution_run_id":{}})", "Unexpected execution_run_id shape: {}"},
        {R"({"vm_ip":"x"})", "Failed to parse cloud start response: missing field `execution_run_id`"},
    };
    for (const auto& [body, expected] : cases) {
        server.on("POST", "/api/cloud/execute/start",
                  [body](const test_support::RecordedRequest&) { return MockResponse::json(200, body); });
        const auto started = cloud::start_execution("t", 1, std::nullopt, false);
        EXPECT_EQ(started ? started->execution_run_id : started.error(), expected) << body;
    }
}

TEST_F(CloudClient, FailuresCarryTheOperationsTexts) {
    server.on("GET", "/api/cloud/execution/status", MockResponse::text(500, "boom"));
    // An HTTP failure yields "<operation> failed (<code> <reason>): <body>", where the body is
    // empty if the server sent none.
    EXPECT_EQ(cloud::get_status("t", "r", std::nullopt).error(), "Cloud status failed (500 Internal Server Error): boom");
    server.on("POST", "/api/cloud/automations/create", MockResponse::json(200, R"({"success":true})"));
    // A 200 answer lacking a required member, or one that is not JSON, yields a parse error naming
    // the operation.
    EXPECT_EQ(cloud::create_cloud_automation("t", "n", "o", std::nullopt).error(),
              "Failed to parse create-automation response: missing field `id`");
    server.on("POST", "/api/cloud/execute/stop", MockResponse::text(404, ""));
    EXPECT_EQ(cloud::stop_execution("t", "r").error(), "Cloud stop failed (404 Not Found): ");
    server.on("POST", "/api/cloud/user/assign-vm", MockResponse::json(200, "not json"));
    EXPECT_EQ(cloud::assign_vm("t").error(), "Failed to parse assign-vm response: the body is not JSON");
}

TEST(CloudClientOffline, AnEmptyTokenOrNoAddressSendsNothing) {
    MockHttpServer server;
    {
        ScopedEnv env{{"VESTREL_CLOUD_URL", server.base_url()}};
        // With an empty token each call fails with its own authentication text before any request
        // is made.
        EXPECT_EQ(cloud::get_status("", "r", std::nullopt).error(), "Cloud status requires authentication.");
        EXPECT_EQ(cloud::start_execution("", 1, std::nullopt, false).error(),
                  "Cloud execution requires authentication — please sign in.");
        EXPECT_EQ(cloud::notify_takeover_complete("", "r").error(), "Takeover-complete requires authentication.");
    }
    ScopedEnv unset{{"VESTREL_CLOUD_URL", std::nullopt}};
    EXPECT_EQ(cloud::stop_execution("", "r").error(), "Cloud stop requires authentication.")
        << "the token is checked before the address";
    // With a token but no address, the error names the unset variable.
    EXPECT_EQ(cloud::stop_execution("t", "r").error(),
              "VESTREL_CLOUD_URL is not set: no address is configured for this service");
    // A count of zero shows none of the failed calls reached the server.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(CloudRecords, StatusAnswers) {
    // The status member is required. Steps default to an empty list, a null memory reads as none,
    // and every member of a step is optional.
    EXPECT_EQ(cloud::read_status_response(R"({"steps":[]})").error(), "missing field `status`");
    const auto bare = cloud::read_status_response(R"({"status":"running","memory":null})").value();
    EXPECT_TRUE(bare.steps.empty());
    EXPECT_EQ(bare.memory, std::nullopt);
    const auto full = cloud::read_status_response(
                          R"({"status":"completed","steps":[{},{"step_number":3,"step_type":"click"}],"extracted_data":{"a":1}})")
                          .value();
    ASSERT_EQ(full.steps.size(), 2u);
    EXPECT_EQ(full.steps[0].step_number, std::nullopt);
    EXPECT_EQ(full.steps[1].step_number, 3);
    EXPECT_EQ(full.extracted_data, nlohmann::json({{"a", 1}}));

    // is_terminal matches exact lowercase words only. The five end states count, while "Completed"
    // with a capital letter and the in-progress states do not.
    const std::pair<const char*, bool> terminal[] = {{"completed", true}, {"failed", true},  {"cancelled", true},
                                                     {"error", true},     {"stopped", true}, {"Completed", false},
                                                     {"waiting_for_user", false}, {"running", false}};
    for (const auto& [status, expected] : terminal)
        EXPECT_EQ(cloud::StatusResponse{.status = status}.is_terminal(), expected) << status;
}

}  // namespace
