// A delegated run against a scripted cloud service, on the virtual clock.
#include "engine/cloud_executor/cloud_executor.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>

#include "cloud_commands/cloud_service_fixture.hpp"
#include "core/typed_secrets.hpp"
#include "support/event_recorder.hpp"
#include "support/secret_number_cases.hpp"
#include "support/test_run.hpp"

namespace {

using namespace std::chrono_literals;
using engine::cloud_executor::DelegationResult;
using test_support::MockResponse;

// Status polls go to this path, and status_targets picks requests out by it.
constexpr const char* kStatusPath = "/api/cloud/execution/status";

// Each test signs in, saves an automation and scripts the create, start and stop routes. Create
// answers id 11, and start answers run-1 with a VM address, values that later assertions expect.
class Delegation : public cloud_test::CloudServiceFixture {
protected:
    void SetUp() override {
        attach(run.store);
        server.on("POST", "/api/cloud/automations/create", MockResponse::json(200, R"({"id":11})"));
        server.on("POST", "/api/cloud/execute/start",
                  MockResponse::json(200, R"({"execution_run_id":"run-1","vm_ip":"203.0.113.5"})"));
        server.on("POST", "/api/cloud/execute/stop", MockResponse::json(200, "{}"));
    }
    // Bodies are registered in order for the status route. The tests expect them served in that
    // order, with the last one answering every later poll.
    void answer(const std::vector<std::string>& bodies) {
        for (const auto& body : bodies) server.on("GET", kStatusPath, MockResponse::json(200, body));
    }
    // The brief begins with blank space and a "Goal:" prefix, so the automation is named "Find
    // flights" while its objective keeps the brief unchanged.
    core::Result<DelegationResult> delegate() {
        return engine::cloud_executor::run_delegated(
            run.context, {.parent_local_run_id = 5, .task_brief = "\n  Goal:  Find flights\nto Oslo",
                          .parent_automation_id = automation_id, .save_profile = true});
    }
    // Full targets, query strings included, of the status polls in the order they were made.
    std::vector<std::string> status_targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server.requests())
            if (request.path() == kStatusPath) targets.push_back(request.target);
        return targets;
    }
    // Checks only the first stop request, which must name run-1.
    bool stop_was_sent() const {
        for (const auto& request : server.requests())
            if (request.path() == "/api/cloud/execute/stop") return request.body == R"({"execution_run_id":"run-1"})";
        return false;
    }

    // With auto_advance the run's virtual clock moves on when waited on, so pauses take no real
    // time and durations can be asserted exactly.
    test_support::TestRun run{{.auto_advance = true}};
    test_support::EventRecorder events{run.events};
};

TEST_F(Delegation, RelaysEachNewStepOnce) {
    answer({R"({"status":"running","steps":[{"step_number":3,"step_type":"click","explanation":"Open"},
                                            {"step_number":4,"next_step":"Type"},{"step_number":5}]})",
            R"({"status":"running","steps":[{"step_number":4,"explanation":"again"}]})",
            R"({"status":"completed","completion_message":"Done.","memory":" \n ","extracted_data":{"price":120}})"});
    const auto result = delegate();
    ASSERT_TRUE(result.has_value()) << result.error();

    const auto steps = events.named("delegation_step");
    ASSERT_EQ(steps.size(), 3u);
    // Payload keys come out sorted. action_type comes from step_type, step_index from step_number,
    // and members absent from the step are null.
    EXPECT_EQ(steps[0].payload.dump(),
              R"({"action_type":"click","error":null,"explanation":"Open","local_run_id":)" +
                  std::to_string(result->local_run_id) + R"(,"next_step":null,"parent_automation_id":)" +
                  std::to_string(automation_id) + R"(,"status":null,"step_index":3})");
    // Without an explanation, next_step supplies the text; with neither, the text is "Step".
    EXPECT_EQ(steps[1].payload["explanation"], "Type");
    EXPECT_EQ(steps[2].payload["explanation"], "Step");
    // The first poll asks for steps since -1. Once step 5 has been seen, each later poll asks
    // since 5, and the step 4 repeated in the second answer is not relayed again.
    EXPECT_EQ(status_targets(), (std::vector<std::string>{
                                    "/api/cloud/execution/status?execution_run_id=run-1&since_step=-1",
                                    "/api/cloud/execution/status?execution_run_id=run-1&since_step=5",
                                    "/api/cloud/execution/status?execution_run_id=run-1&since_step=5"}));
    EXPECT_EQ(result->status, "completed");
    EXPECT_EQ(result->summary, "Done.");
    EXPECT_EQ(result->steps_taken, 3u);
    EXPECT_EQ(result->memory, std::nullopt) << "a blank memory is none";
    EXPECT_EQ(result->duration_seconds, 4u) << "two pauses of 2 s";
    // Start events come before the step events, and the completion events come after them.
    EXPECT_EQ(events.names(), (std::vector<std::string>{"delegation_started", "cloud_execution_started",
                                                        "delegation_step", "delegation_step", "delegation_step",
                                                        "delegation_completed", "cloud_execution_completed"}));
    // The automation is created with the derived name and the raw brief as its objective, then
    // started with the id 11 from the create answer.
    EXPECT_EQ(server.requests()[0].body, R"({"name":"Find flights","objective":"\n  Goal:  Find flights\nto Oslo"})");
    EXPECT_EQ(server.requests()[1].body, R"({"automation_id":11,"save_profile":true})");
    const auto row = "SELECT status || '|' || completion_message || '|' || extracted_data || '|' || "
                     "parent_local_run_id || '|' || vm_ip FROM cloud_execution_runs";
    // The local record keeps the status, the completion message, the extracted data as JSON text,
    // the parent run id 5 and the VM address from the start answer.
    EXPECT_EQ(first_text(row), R"(completed|Done.|{"price":120}|5|203.0.113.5)");
}

// A cloud run's extracted data is data from outside: a number whose text as
// written holds a typed secret is stored and sent on masked, whatever its size.
TEST_F(Delegation, ANumberIsMaskedByItsTextAsWritten) {
    // Each case remembers one typed secret. The pin must then be stored and sent on in masked
    // form, while the ordinary number beside it keeps its plain stored form.
    for (const auto& c : test_support::secret_number_cases()) {
        SCOPED_TRACE(c.name);
        core::typed_secrets::remember(std::span(&c.secret, 1));
        const std::string body = fmt::format(
            R"({{"status":"completed","completion_message":"Done.","extracted_data":{{"pin":{},"other":{}}}}})",
            c.written, test_support::kOrdinaryNumber);
        // The handler captures body by reference, which stays valid because delegate finishes
        // within this iteration.
        server.on("GET", kStatusPath, [&](const test_support::RecordedRequest&) { return MockResponse::json(200, body); });
        const auto result = delegate();
        ASSERT_TRUE(result.has_value()) << result.error();
        // Stored JSON has sorted keys, so "other" comes before "pin".
        const std::string stored = fmt::format(R"({{"other":{},"pin":{}}})", test_support::kOrdinaryNumberStored, c.stored);
        EXPECT_EQ(first_text("SELECT extracted_data FROM cloud_execution_runs WHERE id = " +
                             std::to_string(result->local_run_id)),
                  stored);
        EXPECT_EQ(events.named("delegation_completed").back().payload.at("extracted_data").dump(), stored);
        // Secrets are forgotten after each case so that one case's secret cannot mask the next
        // case's numbers.
        core::typed_secrets::forget_all();
    }
}

TEST_F(Delegation, EachTakeoverEventComesOnce) {
    // Two waiting answers in a row must raise only one takeover-required event, carrying the first
    // instructions. The running answer after them raises one resolved event, and the failed
    // status's error_message becomes the summary.
    answer({R"({"status":"waiting_for_user","takeover_instructions":"Log in"})", R"({"status":"waiting_for_user"})",
            R"({"status":"running"})", R"({"status":"failed","error_message":"Blocked"})"});
    const auto result = delegate();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(events.named("delegation_takeover_required").size(), 1u);
    EXPECT_EQ(events.named("delegation_takeover_required")[0].payload["instructions"], "Log in");
    EXPECT_EQ(events.named("delegation_takeover_resolved").size(), 1u);
    EXPECT_EQ(result->summary, "Blocked");
}

TEST_F(Delegation, ACompletionWithoutTextIsPolledThreeTimesMore) {
    // A completed status with no completion text is polled three more times in search of text,
    // which takes 2,400 ms on the virtual clock before the default summary is used.
    answer({R"({"status":"completed"})"});
    const auto result = delegate();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(status_targets().size(), 4u);
    EXPECT_EQ(run.clock.elapsed(), 2400ms);
    EXPECT_EQ(result->summary, "Cloud delegation completed.");
}

TEST_F(Delegation, SummariesWithoutTexts) {
    // Without a completion message, the summary depends on the status. A completed run falls back
    // to the trimmed explanation of its completion step.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"status":"error"})", "Cloud delegation ended (error)"},
        {R"({"status":"cancelled"})", "Cloud delegation stopped."},
        {R"({"status":"failed"})", "Cloud delegation failed."},
        {R"({"status":"completed","steps":[{"step_type":"completion","explanation":"  Found it \n"}]})", "Found it"},
    };
    for (const auto& [body, summary] : cases) {
        server.on("GET", kStatusPath, [body](const test_support::RecordedRequest&) { return MockResponse::json(200, body); });
        const auto result = delegate();
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->summary, summary) << body;
        EXPECT_EQ(result->steps_taken, 0u) << "a completion step is no step";
    }
}

TEST_F(Delegation, AStopReachesTheService) {
    // The handler requests a stop while answering the first poll, so the executor sees the stop
    // after that poll and sends the cloud stop for run-1.
    server.on("GET", kStatusPath, [&](const test_support::RecordedRequest&) {
        run.stop.request_stop();
        return MockResponse::json(200, R"({"status":"running"})");
    });
    const auto result = delegate();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->status, "stopped");
    EXPECT_EQ(result->summary, "Cloud delegation stopped by user");
    EXPECT_TRUE(stop_was_sent());
    // The local record states the reason in its own words, which differ from the returned summary.
    EXPECT_EQ(first_text("SELECT status || '|' || completion_message FROM cloud_execution_runs"),
              "stopped|Parent run stopped");
}

TEST_F(Delegation, PollingEndsAfterHalfAnHour) {
    // The single running answer repeats for every poll, so only the maximum duration ends the
    // loop, after 1,802 s on the virtual clock.
    answer({R"({"status":"running"})"});
    const auto result = delegate();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->status, "timeout");
    EXPECT_EQ(result->summary, "Cloud delegation timed out after 1802s");
    EXPECT_TRUE(stop_was_sent());
    EXPECT_EQ(first_text("SELECT status || '|' || completion_message FROM cloud_execution_runs"),
              "timeout|Delegation exceeded max duration");
}

TEST_F(Delegation, AFailedLocalRecordStopsTheCloudRun) {
    ASSERT_TRUE(run.store.db([](SQLite::Database& db) {
        // The trigger makes every insert into cloud_execution_runs fail with "disk full", and the
        // returned error carries that text.
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON cloud_execution_runs BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    }));
    const auto result = delegate();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Failed to record delegated run locally: disk full");
    // The cloud run had already started, so the executor stops it, and no event at all is emitted.
    EXPECT_TRUE(stop_was_sent());
    EXPECT_TRUE(events.names().empty());
}

TEST_F(Delegation, NothingIsSentSignedOutOrWithoutAnAddress) {
    sign_out();
    // Signed out, delegation fails before any request is made.
    EXPECT_EQ(delegate().error(), "Cloud delegation requires sign-in. Please sign in and retry.");
    sign_in();
    // Signed back in but with the address unset, it fails on the missing address instead.
    env.set("VESTREL_CLOUD_URL", std::nullopt);
    EXPECT_EQ(delegate().error(), "VESTREL_CLOUD_URL is not set: no address is configured for this service");
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(events.names().empty());
}

TEST(DelegationText, PlannerTextAndAutomationName) {
    DelegationResult result{.status = "completed", .summary = "Done.", .duration_seconds = 12, .steps_taken = 3};
    // The planner text names the status, the duration in seconds and the step count, then the
    // summary.
    EXPECT_EQ(result.format_for_planner(), "Cloud delegation completed in 12s (3 steps). Done.");
    result.memory = std::string(50, 'm');
    // A short memory appears whole in the preview.
    EXPECT_TRUE(result.format_for_planner().ends_with("Preview: " + std::string(50, 'm') + "]"));
    result.memory = "\n" + std::string(159, 'm') + "\xC3\xA9 tail" + std::string(140, 'x');
    // A long memory is trimmed and then cut before the multi-byte é, so no partial character
    // remains, and an ellipsis marks the cut.
    EXPECT_TRUE(result.format_for_planner().ends_with("Preview: " + std::string(159, 'm') + "…]"));
    result.memory.reset();
    result.extracted_data = std::string(2'498, 'd');  // 2,500 bytes as JSON text
    // Oversized data keeps its first 2,000 bytes of JSON text, the opening quote plus 1,999
    // letters, then reports the full size.
    EXPECT_TRUE(result.format_for_planner().ends_with("\nDATA: \"" + std::string(1'999, 'd') +
                                                      "…[truncated, 2500 bytes total]"));

    // The name is the first non-blank line, with a leading "Goal:" removed in any letter case and
    // spaces trimmed. An empty brief gives "Cloud delegation", "Goal:" alone gives an empty name,
    // "Goals:" is not the prefix, and 100 characters become 80 plus an ellipsis.
    const std::pair<std::string, std::string> names[] = {
        {"\n  \n  Goal:  Find flights\nmore", "Find flights"},
        {std::string(100, 'a'), std::string(80, 'a') + "…"},
        {"", "Cloud delegation"},
        {"Goal:", ""},
        {"GOAL: x\r\n", "x"},
        {"Goals: x", "Goals: x"},
    };
    for (const auto& [brief, name] : names) EXPECT_EQ(engine::cloud_executor::derive_automation_name(brief), name) << brief;
}

}  // namespace
