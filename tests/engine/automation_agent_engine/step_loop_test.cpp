// The step loop end to end: the simulated browser, a loopback server speaking
// the Claude messages format, a store in a temporary folder and a test clock;
// the run's state installed as the run entry point installs it.
#include "engine/automation_agent_engine/step_loop.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "configuration/database.hpp"
#include "core/log.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/element_cache.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "engine/usage_tracker.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "settings/access.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/claude_reply.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_http_server.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::automation_agent_engine;
using json = nlohmann::json;
using test_support::claude_reply;
using test_support::MockResponse;
using test_support::RecordedRequest;

struct Event {
    std::string name;
    json payload;
};

class StepLoop : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
        auto loaded = platform::desktop::SimulatedDesktop::from_file((test_support::suite_dir("desktop") / "fixtures" / "browser.json").string());
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        desktop.emplace(std::move(*loaded));
        run.store.set_connection(configuration::database::initialize_database(dir / "data").value());
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_choice", "claude"));
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_key_claude", "key-1"));
        run.events.listen_any([this](const std::string& name, const json& payload) {
            std::lock_guard lock(mutex);
            events.push_back({name, payload});
        });
        server.on("POST", "/v1/messages", [this](const RecordedRequest& request) {
            std::size_t n = 0;
            {
                std::lock_guard lock(mutex);
                n = answered++;
            }
            if (on_request) on_request(n, request);
            return MockResponse::json(200, claude_reply(n < replies.size() ? replies[n] : "WAIT:1 || more"));
        });
    }
    void TearDown() override {
        {
            std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
            engine::usage_tracker::LLM_SESSION().session.reset();
        }
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
        engine::memory_manager::clear_memory();
    }

    // What the run entry point leaves for the loop.
    void install_run() {
        const auto automation_id = run.store
                                       .db([&](SQLite::Database& db) {
                                           return repository::automation_repository::save_automation(
                                               db, "Sign up", "Sign up for the newsletter", "", "{ }");
                                       })
                                       .value();
        run_id = repository::run_records::open_execution_run(run.store, automation_id, std::nullopt).value();
        {
            std::lock_guard lock(AUTOMATION_STATE().mutex);
            AUTOMATION_STATE().value =
                engine::types::ExecutionState{.automation_name = "Sign up",
                                              .objective = "Sign up for the newsletter",
                                              .status = "In progress",
                                              .automation_id = automation_id};
        }
        {
            std::lock_guard lock(CURRENT_EXECUTION_RUN_ID().mutex);
            CURRENT_EXECUTION_RUN_ID().value = run_id;
        }
        STEP_NUMBER = 0;
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        engine::usage_tracker::LLM_SESSION().session.emplace("run-1", "BASE PROMPT", "Ready to begin.");
    }

    // The display number of the Submit button, as the first observation numbers it.
    std::size_t submit_number() {
        update_app_state(run.context);
        std::lock_guard map_lock(DISPLAY_TO_CACHE_MAP().mutex);
        std::lock_guard cache_lock(ELEMENT_CACHE().mutex);
        const auto& map = DISPLAY_TO_CACHE_MAP().value;
        for (std::size_t n = 0; n < map.size(); ++n)
            if (ELEMENT_CACHE().value[map[n]].title == "Submit") return n + 1;
        ADD_FAILURE() << "no Submit button";
        return 0;
    }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }
    std::vector<Event> named(const std::string& name) {
        std::lock_guard lock(mutex);
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    std::vector<entity::automation_execution::AutomationExecutionStep> steps() {
        return repository::run_records::list_run_steps(run.store, run_id).value();
    }
    entity::automation_execution::AutomationExecutionRun run_row() {
        return run.store
            .db([&](SQLite::Database& db) {
                return repository::automation_execution_repository::get_execution_run_by_id(db, run_id);
            })
            .value()
            .value();
    }
    std::size_t presses_of(const std::string& fixture_id) {
        return std::ranges::count((*desktop)->log(), "action AXPress " + fixture_id + " ok");
    }

    test_support::ScopedManualClock process_clock{{.auto_advance = true}};
    std::optional<test_support::ScopedDesktop> desktop;
    test_support::MockHttpServer server;
    test_support::ScopedEnv url{{"VESTREL_ANTHROPIC_URL", server.base_url()}};
    test_support::TempDir dir;
    test_support::TestRun run{{.auto_advance = true}};
    std::int64_t run_id = 0;
    std::mutex mutex;
    std::vector<Event> events;
    std::vector<std::string> replies;
    std::size_t answered = 0;
    std::function<void(std::size_t, const RecordedRequest&)> on_request;
};

TEST_F(StepLoop, AClickThenCompleteStoresTheClosingMessage) {
    const std::size_t submit = submit_number();
    install_run();
    replies = {"CLICK:" + std::to_string(submit) + " || press Submit", "COMPLETE || done", "  Done.\n"};

    auto ended = execute_reactive_loop(run.context);
    ASSERT_TRUE(ended.has_value()) << ended.error();

    const auto rows = steps();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].step_number, 0);
    EXPECT_EQ(rows[1].step_number, 1);
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_EQ(rows[1].status, "completed");
    EXPECT_EQ(named("automation_step").size(), 2u);

    const auto row = run_row();
    EXPECT_EQ(row.completion_message, "Done.");
    EXPECT_EQ(row.status, "completed");
    const auto message = named("automation_completion_message");
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0].payload.at("message"), "Done.");
    const auto playback = named("playback_status");
    ASSERT_EQ(playback.size(), 1u);
    EXPECT_EQ(playback[0].payload.at("progress"), 100.0);
    EXPECT_EQ(playback[0].payload.at("isPlaying"), false);
    const auto stopped = named("automation_stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_TRUE(stopped[0].payload.at("clipboard").is_null());
    EXPECT_EQ(presses_of("submit"), 1u);
}

TEST_F(StepLoop, MemorySaveAndAReviewRequestThatIsNotAvailableYet) {
    install_run();
    replies = {"MEMORY_SAVE:Price is 42 || note the price", "FULL_TEXT || read the page", "COMPLETE || done",
               "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].status, "failed") << "FULL_TEXT is a failed step";
    const auto stopped = named("automation_stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].payload.at("clipboard"), "Price is 42");
    ASSERT_GE(bodies.size(), 3u);
    const std::string third = bodies[2];
    EXPECT_NE(third.find("MEMORY_SAVE:Price is 42"), std::string::npos) << "the history shows the save";
    EXPECT_NE(third.find("FullText (FAILED)"), std::string::npos) << third;
    EXPECT_NE(third.find("FullText is not available yet"), std::string::npos) << third;
    EXPECT_NE(bodies.back().find("**Memory Bank**:\\nPrice is 42\\n"), std::string::npos)
        << "the closing prompt shows the run's long-term memory: " << bodies.back();
}

TEST_F(StepLoop, StuckReplansAndTheRunGoesOnFromTheNewPlan) {
    install_run();
    ASSERT_TRUE(settings::access::write_setting(run.store, "store_task_data", "true"));
    replies = {"STUCK || blocked", "NAME: Sign up\n1. Open the site\n2. Use the footer form",
               "COMPLETE || done", "Done."};
    std::vector<json> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) {
        bodies.push_back(json::parse(request.body));
    };
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_NE(bodies[1].dump().find("WHY IT GOT STUCK: blocked"), std::string::npos) << bodies[1].dump();
    const auto& first = bodies[2]["messages"][0]["content"];
    const std::string first_text =
        first.is_string() ? first.get<std::string>() : first[0]["text"].get<std::string>();
    EXPECT_EQ(first_text,
              "Previous approach wasn't working. New plan:\n1. Open the site\n2. Use the footer form");
    EXPECT_NE(bodies[2]["system"].dump().find("Use the footer form"), std::string::npos)
        << "the new session's system prompt carries the new plan";
    EXPECT_EQ(steps()[0].status, "completed");
    EXPECT_EQ(named("automation_replanned").size(), 1u);
    EXPECT_EQ(run_row().status, "completed");
    EXPECT_TRUE(log.contains("info Skipping data extraction - memory is empty or too short"))
        << "the completion asks for the extraction when it is switched on";
    EXPECT_EQ(run_row().completion_message, "Done.");
}

TEST_F(StepLoop, ARefusedSpreadsheetCommandIsAFailedStepAndTheRunGoesOn) {
    install_run();
    replies = {"EXCEL_SET_CELL:A1:5 || x", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "failed");
    EXPECT_EQ(rows[1].status, "completed");
    ASSERT_GE(bodies.size(), 2u);
    EXPECT_NE(bodies[1].find("Excel command failed: AppleScript is not available on this platform"),
              std::string::npos)
        << bodies[1];
    EXPECT_EQ(run_row().status, "completed");
}

TEST_F(StepLoop, AThirdStuckOfARunFailsItsAction) {
    install_run();
    REPLAN_COUNT = 2;
    replies = {"STUCK || blocked", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_EQ(steps()[0].status, "failed");
    ASSERT_EQ(bodies.size(), 3u) << "no planner request";
    EXPECT_NE(bodies[1].find(
                  "Unable to replan: Maximum replan count exceeded. Consider trying a different approach "
                  "or providing more details."),
              std::string::npos)
        << bodies[1];
    EXPECT_EQ(REPLAN_COUNT.load(), 3);
}

TEST_F(StepLoop, TypedTextReachesTheLogAsItsLength) {
    const std::size_t submit = submit_number();
    install_run();
    replies = {"TYPE:" + std::to_string(submit - 1) + ":hunter2secret || fill it", "COMPLETE || done",
               "Done."};
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    bool executing_logged = false;
    for (const auto& line : log.lines()) {
        if (line.find("Executing action: AgentAction { action_type: TypeText") != std::string::npos) {
            executing_logged = true;
            EXPECT_NE(line.find("[13 chars]"), std::string::npos) << line;
        }
        if (line.find("Executing action") != std::string::npos || line.find("typing") != std::string::npos)
            EXPECT_EQ(line.find("hunter2secret"), std::string::npos) << line;
    }
    EXPECT_TRUE(executing_logged);
}

TEST_F(StepLoop, StopDuringTheModelCallWritesNoStepRow) {
    install_run();
    replies = {"WAIT:1 || settle"};
    on_request = [](std::size_t, const RecordedRequest&) { SHOULD_STOP_EXECUTION = true; };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(run_row().status, "stopped");
    EXPECT_EQ(named("automation_stopped").size(), 1u);
    EXPECT_TRUE(named("playback_status").empty()) << "a stop reports progress 0";
}

TEST_F(StepLoop, StopAfterTheStepRowExecutesNothing) {
    const std::size_t submit = submit_number();
    install_run();
    replies = {"CLICK:" + std::to_string(submit) + " || press Submit"};
    run.events.listen("automation_step", [](const json&) { SHOULD_STOP_EXECUTION = true; });

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "executing");
    EXPECT_EQ(presses_of("submit"), 0u);
    EXPECT_EQ(run_row().status, "stopped");
}

TEST_F(StepLoop, MessagesSentDuringTheDecisionDropItAndReachTheNextRequest) {
    install_run();
    replies = {"WAIT:1 || first", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t n, const RecordedRequest& request) {
        bodies.push_back(request.body);
        if (n == 0) {
            ASSERT_TRUE(send_user_message("use the other form"));
            ASSERT_TRUE(send_user_message("and hurry"));
        }
    };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    ASSERT_GE(bodies.size(), 2u);
    const auto messages = json::parse(bodies[1]).at("messages");
    const std::string injected = messages.at(messages.size() - 2).at("content").dump();
    const auto first = injected.find("] use the other form\\n[");
    EXPECT_NE(injected.find("⚠️ USER MESSAGE"), std::string::npos) << injected;
    EXPECT_NE(first, std::string::npos) << injected;
    EXPECT_NE(injected.find("] and hurry", first), std::string::npos) << injected;
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u) << "the first decision is dropped without a row";
    EXPECT_EQ(rows[0].explanation, "done");
}

TEST_F(StepLoop, WithoutAnExecutionStateTheRunCompletesAtOnce) {
    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"playback_status", "automation_stopped"}));
}

TEST_F(StepLoop, ThreeUnparseableRepliesEndTheLoopWithTheDecisionsError) {
    install_run();
    replies = {"I am not sure.", "Still thinking.", "No idea."};

    auto ended = execute_reactive_loop(run.context);
    ASSERT_FALSE(ended.has_value());
    EXPECT_TRUE(
        ended.error().starts_with("Automation terminated after 3 consecutive parse errors. Last error: "))
        << ended.error();
    EXPECT_TRUE(named("automation_stopped").empty());
    EXPECT_EQ(run_row().status, "running") << "the caller closes a failed run";
}

}  // namespace
