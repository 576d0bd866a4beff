// The run entry end to end: a saved automation played on the simulated browser
// against a loopback model, with a real store, the usage ticker on a two-thread
// runtime and a test clock; then the books it leaves, a start refused while a
// run is on, and a failing model.
#include "engine/automation_agent_engine/execute_automation.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "configuration/database.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "engine/usage_tracker.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "repository/usage_session_repository.hpp"
#include "settings/access.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/event_recorder.hpp"
#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_desktop.hpp"
#include "support/sign_up_model.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/test_run.hpp"
#include "support/whole_log.hpp"

namespace {

using namespace engine::automation_agent_engine;
using json = nlohmann::json;

// Each test gets a simulated browser desktop loaded from browser.json, a fresh database in a
// temporary folder, "claude" set as the provider with a key, and one saved automation named "Sign
// up".
class ExecuteAutomation : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::prepare_sign_up_run(
            desktop, (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string());
        // The store is given a connection to a database created inside dir, so nothing leaks
        // between tests.
        run.store.set_connection(configuration::database::initialize_database(dir.path()).value());
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_choice", "claude"));
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_key_claude", "key-1"));
        automation_id = run.store
                            .db([&](SQLite::Database& db) {
                                return repository::automation_repository::save_automation(
                                    db, "Sign up", "Sign up for the newsletter", "", "{ }");
                            })
                            .value();
    }
    // Order matters here. Releasing the model lets any run still blocked on it finish. The run
    // slot is then given up to 60 seconds to come free before the runtime shuts down. Shared run,
    // accessibility and memory state is reset last so the next test starts clean.
    void TearDown() override {
        model.release();
        EXPECT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
        runtime.shutdown();
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
        engine::memory_manager::clear_memory();
    }

    // Plays an automation through the fixture's context and two-thread runtime; instructions
    // become the run's additional instructions.
    core::Result<void> play(std::int64_t id, std::optional<std::string> instructions = std::nullopt) {
        return execute_automation(run.context, runtime, {id, std::move(instructions)});
    }

    std::vector<std::string> names() { return events.names(); }
    std::vector<test_support::RecordedEvent> named(const std::string& name) { return events.named(name); }
    // Reads back up to 10 recent runs with their steps from the store.
    std::vector<entity::automation_execution::ExecutionRunWithSteps> runs() {
        return repository::run_records::list_recent_runs(run.store, 10).value();
    }
    // Usage sessions for an empty user id, at most 10.
    std::vector<entity::usage_session::UsageSession> usage_sessions() {
        return run.store
            .db([&](SQLite::Database& db) {
                return repository::usage_session_repository::get_user_sessions(db, "", 10);
            })
            .value();
    }

    // Members are built in declaration order, so run exists before events, which subscribes to
    // run.events; destruction runs in reverse.
    test_support::ScopedManualClock process_clock{{.auto_advance = true}};
    std::optional<test_support::ScopedDesktop> desktop;
    test_support::SignUpModel model;
    test_support::TempDir dir;
    test_support::TestRun run{{.auto_advance = true}};
    // Two threads, so the usage ticker can run beside the automation.
    core::Runtime runtime{2};
    test_support::EventRecorder events{run.events};
    std::int64_t automation_id = 0;
};

TEST_F(ExecuteAutomation, ARunFromItsFirstStepToItsClosedBooks) {
    auto ran = play(automation_id, "Use the work address");
    ASSERT_TRUE(ran.has_value()) << ran.error();

    // automation_stopped appears twice; the second one carries the clipboard field checked below.
    EXPECT_EQ(names(),
              (std::vector<std::string>{"automation_started", "playback_status", "automation_step",
                                        "automation_step", "automation_completion_message", "playback_status",
                                        "automation_stopped", "automation_stopped", "playback_status"}));
    EXPECT_EQ(named("playback_status").back().payload.value("statusMessage", ""),
              "Automation completed successfully")
        << "the lease ends the run on screen";
    const auto recorded = runs();
    ASSERT_EQ(recorded.size(), 1u);
    const auto& row = recorded[0].run;
    // The started event links to the execution run through execution_run_id, which must equal the
    // id of the stored row.
    EXPECT_EQ(
        named("automation_started").at(0).payload,
        (json{{"automationId", automation_id}, {"automationName", "Sign up"}, {"execution_run_id", row.id}}));
    const auto started = named("playback_status").at(0).payload;
    EXPECT_EQ(
        started,
        (json{{"isPlaying", true}, {"progress", 0}, {"statusMessage", "Starting automation: Sign up"}}));
    // Progress must be sent as an integer, not a floating-point number.
    EXPECT_TRUE(started.at("progress").is_number_integer());
    EXPECT_TRUE(named("automation_stopped").at(1).payload.at("clipboard").is_null());

    EXPECT_EQ(row.status, "completed");
    EXPECT_EQ(row.completion_message, std::string(test_support::kSignUpClosingMessage));
    EXPECT_EQ(row.additional_instructions, "Use the work address");
    EXPECT_EQ(row.clipboard, std::nullopt);
    EXPECT_EQ(recorded[0].steps.size(), 2u);
    // The simulated desktop's log shows the submit button pressed exactly once.
    EXPECT_EQ(std::ranges::count((*desktop)->log(), "action AXPress submit ok"), 1);

    const auto sessions = usage_sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].status, "completed");
    EXPECT_EQ(sessions[0].automation_id, automation_id);
    EXPECT_EQ(sessions[0].provider, "claude");
    // The loopback model is called three times in all, and the session sums their token counts: 30
    // input tokens and 6 output tokens.
    EXPECT_EQ(sessions[0].usage.api_calls, 3) << "two decisions and the closing message";
    EXPECT_EQ(sessions[0].usage.input_tokens, 30);
    EXPECT_EQ(sessions[0].usage.output_tokens, 6);

    {
        std::lock_guard lock(CURRENT_USAGE_SESSION_ID().mutex);
        EXPECT_FALSE(CURRENT_USAGE_SESSION_ID().value);
    }
    {
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        EXPECT_FALSE(engine::usage_tracker::LLM_SESSION().session);
    }
    // The slot is free again, and it keeps the last run's outcome, which here is a success.
    EXPECT_FALSE(RUN_SLOT().held());
    ASSERT_TRUE(RUN_SLOT().last_finished());
    EXPECT_TRUE(RUN_SLOT().last_finished()->outcome.has_value());
}

// Every log line that names an automation or its objective carries a bounded
// prefix with its length: a name and an objective of a megabyte each leave the
// process log and the run's log smaller than one copy of either.
TEST_F(ExecuteAutomation, AHugeNameAndObjectiveReachTheLogsAsBoundedPrefixes) {
    // One mebibyte, 1048576 bytes, for both the name and the objective.
    constexpr std::size_t kHuge = std::size_t{1} << 20;
    const auto id = run.store
                        .db([&](SQLite::Database& db) {
                            return repository::automation_repository::save_automation(
                                db, std::string(kHuge, 'n'), std::string(kHuge, 'o'), "", "{ }");
                        })
                        .value();
    // HOME points at a temporary folder, so the run's own log files land there and can be
    // collected below.
    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
    std::string logged;
    {
        // WholeLog captures the process log while it is in scope.
        test_support::WholeLog log;
        auto ran = play(id);
        ASSERT_TRUE(ran.has_value()) << ran.error();
        logged = log.text();
    }
    std::string run_logged;
    // Gathers every regular file under the temporary home, wherever the run put its log.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        if (entry.is_regular_file()) run_logged += test_support::read_file(entry.path());
    ASSERT_FALSE(run_logged.empty()) << "the run wrote its log";
    // Both logs must stay smaller than one copy of the name, yet still carry the "... [1048576
    // bytes in all]" marker.
    for (const std::string* text : {&logged, &run_logged}) {
        EXPECT_LT(text->size(), kHuge);
        EXPECT_NE(text->find(fmt::format("... [{} bytes in all]", kHuge)), std::string::npos);
    }
}

TEST_F(ExecuteAutomation, AStartWhileARunIsOnIsRefusedAndTouchesNothing) {
    // hold keeps the model from answering, so the first run stays in progress.
    model.hold();
    auto first = std::async(std::launch::async, [&] { return play(automation_id); });
    // One call means the first run has reached the model and therefore holds the slot.
    ASSERT_TRUE(model.wait_for_calls(1));
    const auto before = names();

    auto second = play(automation_id);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), kRunInProgressText);
    EXPECT_EQ(names(), before) << "a refused start emits nothing";
    // The single run and usage session are those of the first run; the refused start adds neither.
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(usage_sessions().size(), 1u);

    // Releasing the model lets the first run finish normally.
    model.release();
    auto ran = first.get();
    ASSERT_TRUE(ran.has_value()) << ran.error();
    EXPECT_EQ(runs().at(0).run.status, "completed");
}

TEST_F(ExecuteAutomation, AFailingModelClosesBothBooksAsFailed) {
    // The model answers every call with status 500.
    model.fail(500);
    auto ran = play(automation_id);
    ASSERT_FALSE(ran.has_value());

    // The run row closes as failed, storing the same error the call returned and a completion
    // time, while the usage session closes as cancelled.
    const auto row = runs().at(0).run;
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.error_message, ran.error());
    EXPECT_TRUE(row.completed_at.has_value());
    EXPECT_EQ(usage_sessions().at(0).status, "cancelled");
    // The engine stops nothing on screen itself; the lease sends the failed run's closing set last.
    const auto all = names();
    ASSERT_GE(all.size(), 3u);
    // The final three events are the failed run's closing set, and automation_stopped occurs only
    // once.
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
              (std::vector<std::string>{"playback_status", "automation_stopped", "automation_failed"}));
    EXPECT_EQ(named("automation_stopped").size(), 1u);
    EXPECT_EQ(named("playback_status").back().payload.value("statusMessage", ""), "Automation failed: " + ran.error());
    EXPECT_EQ(RUN_SLOT().last_finished()->outcome.error(), ran.error());
    // The current execution run id is cleared after a failure too.
    std::lock_guard lock(CURRENT_EXECUTION_RUN_ID().mutex);
    EXPECT_FALSE(CURRENT_EXECUTION_RUN_ID().value);
}

TEST_F(ExecuteAutomation, AnUnknownAutomationOpensNoBooks) {
    // No automation with id 999 was saved; the failure comes before any event, run row or usage
    // session.
    auto ran = play(999);
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error(), "Automation with ID 999 not found");
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(usage_sessions().empty());
}

TEST_F(ExecuteAutomation, ARunLeftRunningByAnEarlierProcessIsInterrupted) {
    // Opens a run row as if another process had left it running, then forgets it in this process
    // so the row looks orphaned.
    const auto stale =
        repository::run_records::open_execution_run(run.store, automation_id, std::nullopt).value();
    repository::run_records::forget_live_runs_for_tests();

    ASSERT_TRUE(play(automation_id).has_value());
    // The next play marks that stale row interrupted with a restart message; if the row were
    // missing, the loop would check nothing.
    for (const auto& recorded : runs())
        if (recorded.run.id == stale) {
            EXPECT_EQ(recorded.run.status, "interrupted");
            EXPECT_EQ(recorded.run.error_message, "Task interrupted (app was restarted)");
        }
}

}  // namespace
