// Playing, steering and stopping a run through the command registry, on the
// simulated browser against a loopback model; and storing an imported
// automation without the window.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ranges>

#include "core/log.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/event_recorder.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/sign_up_model.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/whole_log.hpp"
#include "run_commands_fixture.hpp"
#include "test_app.hpp"

namespace {

using json = nlohmann::json;
using engine::automation_agent_engine::RUN_SLOT;

class RunControlCommands : public commands_test::RunCommandsTest<test_support::SignUpModel> {
protected:
    void SetUp() override {
        RunCommandsTest::SetUp();
        automation_id = save_sign_up_automation();
        ASSERT_NE(automation_id, 0);
    }

    commands_test::Answer play(const json& args) { return app.call("play_automation", args.dump()); }
    std::vector<test_support::RecordedEvent> seen() { return events.all(); }
    std::vector<std::string> names() { return events.names(); }

    std::int64_t automation_id = 0;
};

// Play answers "null" at once and the run goes on in the background, so the test waits for the run
// slot to free before reading events; then the first event is the starting status at progress 0,
// the last is playback_status at progress 100, and the stored run is "completed".
TEST_F(RunControlCommands, PlayAnswersAtOnceAndTheRunReportsItsEnd) {
    auto answer = play({{"automationId", automation_id}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto all = seen();
    ASSERT_FALSE(all.empty());
    // Comparing dumped strings pins the exact keys and values, and the key order, which
    // nlohmann::json keeps sorted.
    EXPECT_EQ(
        all.front().payload.dump(),
        R"({"agentMode":false,"isPlaying":true,"progress":0,"statusMessage":"Starting automation..."})");
    EXPECT_EQ(all.back().name, "playback_status");
    EXPECT_EQ(all.back().payload.dump(), R"({"agentMode":false,"isPlaying":false,"progress":100,)"
                                         R"("statusMessage":"Automation completed successfully"})");
    EXPECT_EQ(runs().at(0).run.status, "completed");
}

// While one run holds the slot, both play modes are refused as busy and an unknown id is refused
// as not found; none of them records an event or a run.
TEST_F(RunControlCommands, RefusedPlaysEmitNothing) {
    // hold() keeps the first run waiting inside its first model call, so the run slot stays taken
    // while the refused plays are tried.
    model.hold();
    ASSERT_TRUE(play({{"automationId", automation_id}}).ok);
    // Waiting for that first call means the run has really started and holds the slot before any
    // case is sent.
    ASSERT_TRUE(model.wait_for_calls(1));
    // Snapshot of the event names so far; each refused play must leave this list unchanged.
    const auto before = names();

    const struct {
        json args;
        std::string refusal;
    } cases[] = {
        {{{"automationId", automation_id}}, "Another automation is already running"},
        {{{"automationId", automation_id}, {"agentMode", true}}, "Another automation is already running"},
        {{{"automationId", 999}}, "Automation not found"},
    };
    for (const auto& c : cases) {
        auto answer = play(c.args);
        EXPECT_FALSE(answer.ok) << c.args;
        EXPECT_EQ(answer.text, c.refusal) << c.args;
    }
    EXPECT_EQ(names(), before);
    EXPECT_EQ(runs().size(), 1u) << "the first run is left alone";
    EXPECT_TRUE(RUN_SLOT().held());

    // Releasing the held answer lets the first run end normally, which shows that the refusals did
    // not disturb it.
    model.release();
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
    EXPECT_EQ(runs().at(0).run.status, "completed");
}

// The stop is sent while the model holds its first answer, so the run is cut off before it acts on
// the page.
TEST_F(RunControlCommands, StopEndsTheRunInProgressAsStopped) {
    model.hold();
    ASSERT_TRUE(play({{"automationId", automation_id}}).ok);
    ASSERT_TRUE(model.wait_for_calls(1));

    auto stopped = app.call("stop_automation");
    ASSERT_TRUE(stopped.ok) << stopped.text;
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto all = seen();
    // Finds the first playback_status whose message is "Automation stopped", wherever it falls
    // among the run's own events.
    const auto stop_status = std::ranges::find_if(all, [](const test_support::RecordedEvent& e) {
        return e.name == "playback_status" && e.payload.value("statusMessage", "") == "Automation stopped";
    });
    ASSERT_NE(stop_status, all.end());
    EXPECT_EQ(stop_status->payload,
              (json{{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped"}}));
    // nlohmann::json equality treats 0 and 0.0 as equal, so this check is what pins progress as a
    // float.
    EXPECT_TRUE(stop_status->payload.at("progress").is_number_float());
    // The search starts at the stop status, so automation_stopped, with a null payload, must come
    // after it.
    EXPECT_NE(std::find_if(stop_status, all.end(),
                           [](const test_support::RecordedEvent& e) {
                               return e.name == "automation_stopped" && e.payload.is_null();
                           }),
              all.end());

    const auto row = runs().at(0).run;
    EXPECT_EQ(row.status, "stopped");
    EXPECT_TRUE(row.completed_at.has_value());
    // The simulated desktop's log has no successful submit press, so the form was never sent.
    EXPECT_EQ(std::ranges::count((*desktop)->log(), "action AXPress submit ok"), 0);
}

// With the model failing with status 500, the last three events are the failure status,
// automation_stopped with an empty object (the stop command's own event has a null payload), and
// finally automation_failed with null.
TEST_F(RunControlCommands, AFailedRunEndsWithTheFailureEventsInOrder) {
    model.fail(500);
    ASSERT_TRUE(play({{"automationId", automation_id}}).ok);
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto all = seen();
    ASSERT_GE(all.size(), 3u);
    const auto& status = all[all.size() - 3];
    EXPECT_EQ(status.name, "playback_status");
    EXPECT_EQ(status.payload.at("isPlaying"), false);
    EXPECT_EQ(status.payload.at("progress"), 0);
    // The status text is "Automation failed: " plus the stored error message, so the page and the
    // run's row show the same reason.
    EXPECT_EQ(status.payload.at("statusMessage"), "Automation failed: " + *runs().at(0).run.error_message);
    EXPECT_EQ(all[all.size() - 2].name, "automation_stopped");
    EXPECT_EQ(all[all.size() - 2].payload, json::object());
    EXPECT_EQ(all.back().name, "automation_failed");
    EXPECT_TRUE(all.back().payload.is_null());
}

// A service's error body of megabytes reaches the run's row, the page and the
// log only as its first bytes with its length.
TEST_F(RunControlCommands, AnErrorBodyOfMegabytesEndsTheRunWithABoundedError) {
    // 5 << 20 gives 5,242,880 'e' characters, wrapped inside an error object as the failing
    // answer's body.
    const std::string body = R"({"error":{"message":")" + std::string(std::size_t{5} << 20, 'e') + R"("}})";
    model.fail(529, body);
    // WholeLog captures all log output from here on, including the run's background thread.
    test_support::WholeLog log;
    ASSERT_TRUE(play({{"automationId", automation_id}}).ok);
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    // One ceiling of 4096 characters applies to the stored error, to each event payload and to
    // each log line.
    constexpr std::size_t kBound = 4096;
    const auto error = runs().at(0).run.error_message.value_or("");
    EXPECT_TRUE(error.starts_with(R"(Error from Claude API: {"error":{"message":"eee)")) << error.substr(0, 100);
    // The error ends with the body's full size (the 5,242,880 characters plus the wrapper) and not
    // with the body itself.
    EXPECT_TRUE(error.ends_with(fmt::format("... [{} bytes in all]", body.size()))) << error.substr(error.size() - 100);
    EXPECT_LT(error.size(), kBound);
    for (const auto& event : seen()) EXPECT_LT(event.payload.dump().size(), kBound) << event.name;
    const std::string logged = log.text();
    std::size_t longest = 0;
    // Splits the captured log on newlines and keeps the longest line's length.
    for (const auto line : std::views::split(logged, '\n')) longest = std::max(longest, std::ranges::size(line));
    EXPECT_LT(longest, kBound) << "no log line carries the body whole";
}

// None of these three commands needs a run to be playing; only the clarification and the takeover
// record an event, each stamped with a string timestamp, while the user message is only queued for
// the engine.
TEST_F(RunControlCommands, TheAnswersToARunReachTheEngine) {
    test_support::LogCapture log(core::logger_for("Vestrel"));
    ASSERT_TRUE(app.call("submit_clarification", R"({"response": "hunter2"})").ok);
    ASSERT_TRUE(app.call("complete_takeover").ok);
    ASSERT_TRUE(app.call("send_user_message", R"({"message": "use the other form"})").ok);

    EXPECT_EQ(names(), (std::vector<std::string>{"clarification_received", "takeover_completed"}));
    for (const auto& e : seen()) EXPECT_TRUE(e.payload.at("timestamp").is_string());
    // No captured log line may contain the clarification's response text.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_TRUE(engine::automation_agent_engine::has_pending_user_messages());
}

// Stores automations through the command alone, with only a temporary application and no desktop
// or model.
class SaveAutomation : public ::testing::Test {
protected:
    // The outer value() unwraps the database call and the inner value() unwraps the found row, so
    // a missing id throws.
    entity::automation::Automation stored(std::int64_t id) {
        return app.state
            .db([&](SQLite::Database& db) {
                return repository::automation_repository::get_automation_by_id(db, id);
            })
            .value()
            .value();
    }

    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
};

// Each step object is written with its keys sorted (z, a becomes a, z) and a two-space indent, a
// plain string step is kept as it is, and both script columns hold the same text.
TEST_F(SaveAutomation, StepsAreStoredWithSortedKeysAsBothScripts) {
    auto saved = app.call("save_automation", R"({"name": "Report", "objective": "Weekly report",
        "steps": [{"target": "Mail", "action": "open", "params": {"z": 1, "a": 2}}, "plain"],
        "nlDescription": "1. Open Mail"})");
    ASSERT_TRUE(saved.ok) << saved.text;
    const auto automation = stored(std::stoll(saved.text));
    EXPECT_EQ(
        automation.generalized_script,
        "{\n  \"steps\": [\n    {\n      \"action\": \"open\",\n      \"params\": {\n        \"a\": 2,\n"
        "        \"z\": 1\n      },\n      \"target\": \"Mail\"\n    },\n    \"plain\"\n  ]\n}");
    EXPECT_EQ(automation.raw_script, automation.generalized_script);
    EXPECT_EQ(automation.nl_description, "1. Open Mail");
    EXPECT_EQ(automation.name, "Report");
    EXPECT_EQ(automation.updated_at, automation.created_at) << "the description does not touch updated_at";
}

// An explicit null and a missing field both store no description, while an empty string is stored
// as "", so empty and absent stay distinct.
TEST_F(SaveAutomation, TheDescriptionIsStoredOnlyWhenGiven) {
    const struct {
        const char* description;
        std::optional<std::string> stored;
    } cases[] = {
        {R"(, "nlDescription": null)", std::nullopt}, {"", std::nullopt}, {R"(, "nlDescription": "")", ""}};
    for (const auto& c : cases) {
        auto saved =
            app.call("save_automation",
                     std::string(R"({"name": "n", "objective": "o", "steps": [])") + c.description + "}");
        ASSERT_TRUE(saved.ok) << saved.text;
        EXPECT_EQ(stored(std::stoll(saved.text)).nl_description, c.stored) << c.description;
    }
}

// The trigger aborts any update of nl_description, so the description write fails after the row is
// inserted; the count of 0 shows that the failure also undoes the insert.
TEST_F(SaveAutomation, AFailedDescriptionLeavesNoRowBehind) {
    app.exec(R"(CREATE TRIGGER no_descriptions BEFORE UPDATE OF nl_description ON automations
                BEGIN SELECT RAISE(ABORT, 'descriptions are locked'); END;)");
    auto saved =
        app.call("save_automation", R"({"name": "n", "objective": "o", "steps": [], "nlDescription": "d"})");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.text, "Failed to save automation: descriptions are locked");
    EXPECT_EQ(app.state
                  .db([](SQLite::Database& db) {
                      return db.execAndGet("SELECT COUNT(*) FROM automations").getInt();
                  })
                  .value(),
              0);
}

}  // namespace
