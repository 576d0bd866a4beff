/*
 * Tests run_records and run_usage_records, which reach the database through an AppState holding a
 * connection initialised in a temp directory. Besides writing typed steps and closing and
 * reopening runs, run_records keeps process-wide bookkeeping of the runs it has open.
 * clean_stale_runs interrupts only running rows outside that bookkeeping, and a closing write that
 * failed is written by a later open or clean-up. Because the bookkeeping outlives a single test,
 * SetUp clears it first. Further tests cover usage ticks after a session closes and calls made
 * before any connection is set.
 */
#include "repository/run_records.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "configuration/database.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_usage_records.hpp"
#include "repository/usage_session_repository.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace rr = repository::run_records;
namespace ur = repository::run_usage_records;
using entity::automation_execution::AutomationExecutionRun;

class RunRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // The bookkeeping is shared across tests. Without clearing it, ids recorded by earlier
        // tests would recur in this fresh database and be taken as live.
        rr::forget_live_runs_for_tests();
        // Each test gets a new database file under its own temp directory.
        state.set_connection(configuration::database::initialize_database(dir / "data").value());
        automation_id = state.db([](SQLite::Database& db) {
                                 return repository::automation_repository::save_automation(db, "a", "o", "r", "{}");
                             }).value();
        // Opening through run_records registers run_id as live for this process, which the
        // stale-run tests rely on.
        run_id = rr::open_execution_run(state, automation_id, std::nullopt).value();
    }
    // Reads the fixture run's row through the repository directly, bypassing run_records.
    AutomationExecutionRun run() {
        return state.db([&](SQLite::Database& db) {
                        return repository::automation_execution_repository::get_execution_run_by_id(db, run_id);
                    })
            .value()
            .value();
    }

    // dir is declared before state, so it is constructed first and destroyed last, after the
    // connection held by state has gone.
    test_support::TempDir dir;
    configuration::state::AppState state;
    std::int64_t automation_id = 0, run_id = 0;
};

TEST_F(RunRecords, StepsStoreTheirPairsAndNumbers) {
    struct Case {
        std::function<core::Result<std::int64_t>()> write;
        std::int32_t stored_number;
        const char* status;
        const char* type;
        const char* explanation;
    };
    // Completion and quick-reply steps store one past the number given (7 becomes 8, 12 becomes
    // 13). The plan review prefixes its text with the step number, and a direct response is stored
    // as step 1.
    const Case cases[] = {
        {[&] { return rr::record_action_step(state, run_id, 7, "clicked", "type next"); }, 7, "executing", "action",
         "clicked"},
        {[&] { return rr::record_completion_step(state, run_id, 7, "all done"); }, 8, "completed", "completion",
         "all done"},
        {[&] { return rr::record_plan_review_step(state, run_id, 30, "on track"); }, 30, "completed",
         "plan_review", "Orchestrator periodic review at step 30: on track"},
        {[&] { return rr::record_direct_response_step(state, run_id, "It is 4."); }, 1, "completed",
         "direct_response", "It is 4."},
        {[&] { return rr::record_user_prompt_step(state, run_id, 12, "and now?"); }, 12, "completed", "user_prompt",
         "and now?"},
        {[&] { return rr::record_quick_reply_step(state, run_id, 12, "sure"); }, 13, "completed", "quick_reply",
         "sure"},
    };
    // All six writes go to one run, so each new step is found among the listed steps by the id its
    // writer returned.
    for (const auto& c : cases) {
        const auto id = c.write().value();
        auto steps = rr::list_run_steps(state, run_id).value();
        auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.id == id; });
        ASSERT_NE(it, steps.end());
        EXPECT_EQ(it->step_number, c.stored_number) << c.type;
        EXPECT_EQ(it->status, c.status);
        EXPECT_EQ(it->step_type, c.type);
        EXPECT_EQ(it->explanation, c.explanation);
        // Only action steps carry a next step.
        EXPECT_EQ(it->next_step.has_value(), std::string(c.type) == "action");
    }
    auto steps = rr::list_run_steps(state, run_id).value();
    // Numbers were written in the order 7, 8, 30, 1, 12, 13, so a sorted list shows the listing is
    // by step number.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end(),
                               [](const auto& a, const auto& b) { return a.step_number < b.step_number; }))
        << "listed by step number, not by insertion";
    EXPECT_EQ(rr::count_run_steps(state, run_id).value(), 6);
}

TEST_F(RunRecords, ClosingAndReopeningARun) {
    ASSERT_TRUE(rr::close_execution_run(state, run_id, "failed", "boom", ""));
    // An empty working-memory argument is stored as a NULL clipboard.
    EXPECT_FALSE(run().clipboard.has_value()) << "an empty working memory is stored as NULL";
    ASSERT_TRUE(rr::store_completion_message(state, run_id, "summary"));
    // Closing again after storing a completion message overwrites the clipboard with the new
    // notes.
    ASSERT_TRUE(rr::close_execution_run(state, run_id, "failed", "boom", "notes"));
    EXPECT_EQ(run().clipboard, "notes");

    // Reopening sets the run to running and clears completed_at, error_message and
    // completion_message.
    ASSERT_TRUE(rr::reopen_execution_run(state, run_id));
    const auto reopened = run();
    EXPECT_EQ(reopened.status, "running");
    EXPECT_FALSE(reopened.completed_at || reopened.error_message || reopened.completion_message);
    EXPECT_EQ(reopened.clipboard, "notes") << "the clipboard is kept";

    // mark_run_completed returns the count of rows changed: 1 for this run, 0 for an unknown id.
    EXPECT_EQ(rr::mark_run_completed(state, run_id).value(), 1);
    EXPECT_EQ(run().status, "completed");
    EXPECT_EQ(rr::mark_run_completed(state, run_id + 100).value(), 0) << "an unknown run is no error";

    ASSERT_TRUE(rr::close_execution_run(state, run_id, "completed", std::nullopt, ""));
    EXPECT_FALSE(run().clipboard.has_value());
}

TEST_F(RunRecords, RecentRunsForTheBots) {
    // Four more runs plus SetUp's make five; the limit caps the list at 3.
    for (int i = 0; i < 4; ++i) rr::open_execution_run(state, automation_id, std::nullopt).value();
    EXPECT_EQ(rr::list_recent_runs(state, 3).value().size(), 3u);
}

TEST_F(RunRecords, StaleCleanupSparesRunsOfThisProcess) {
    // A row left "running" by an earlier process, written past this process's bookkeeping.
    const auto stale = state.db([&](SQLite::Database& db) {
                            return repository::automation_execution_repository::create_execution_run(
                                db, automation_id, std::nullopt);
                        }).value();
    // Only the unregistered row is interrupted; the fixture's run is spared.
    EXPECT_EQ(rr::clean_stale_runs(state).value(), 1);
    EXPECT_EQ(run().status, "running") << "the run this process opened is still live";
    auto stale_row = state.db([&](SQLite::Database& db) {
                         return repository::automation_execution_repository::get_execution_run_by_id(db, stale);
                     }).value();
    EXPECT_EQ(stale_row->status, "interrupted");

    // Once closed and reopened for a continuation it is live again; closed for good it is not.
    ASSERT_TRUE(rr::close_execution_run(state, run_id, "completed", std::nullopt, ""));
    ASSERT_TRUE(rr::reopen_execution_run(state, run_id));
    // Reopening re-registers the run, so clean-up finds nothing stale.
    EXPECT_EQ(rr::clean_stale_runs(state).value(), 0);
    ASSERT_TRUE(rr::close_execution_run(state, run_id, "stopped", std::nullopt, ""));
    // Setting the row back to running without run_records leaves it unregistered, so the next
    // clean-up counts it as stale.
    ASSERT_TRUE(state.db([&](SQLite::Database& db) {
        return repository::automation_execution_repository::update_execution_run_status_with_clipboard(
            db, run_id, "running", std::nullopt, std::nullopt);
    }));
    EXPECT_EQ(rr::clean_stale_runs(state).value(), 1) << "a row nobody here runs any more is stale";
}

// A full disk fails the closing write; the close is written once the store
// takes writes again, with the run's own outcome rather than "interrupted".
TEST_F(RunRecords, AClosingWriteThatFailedIsWrittenOnceTheStoreTakesWritesAgain) {
    // Simulates a full disk with a temp trigger that aborts every update of run rows with SQLite's
    // full-disk message. A temp trigger lives only on this connection.
    const auto full_disk = [&](bool on) {
        ASSERT_TRUE(state.db([&](SQLite::Database& db) -> core::Result<void> {
            db.exec(on ? "CREATE TEMP TRIGGER full_disk BEFORE UPDATE ON automation_execution_runs "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                       : "DROP TRIGGER full_disk");
            return {};
        }));
    };
    struct Case {
        std::string name;
        std::function<bool()> next_write;  // true when it succeeded
    };
    // The pending close must be written by either kind of next write: opening another run or
    // cleaning up stale runs.
    for (const auto& c : {
             Case{"next run opened",
                  [&] { return rr::open_execution_run(state, automation_id, std::nullopt).has_value(); }},
             Case{"stale-run clean-up", [&] { return rr::clean_stale_runs(state).has_value(); }},
         }) {
        // Each case opens a new run and replaces the fixture's run_id, so run() reads this one.
        run_id = rr::open_execution_run(state, automation_id, std::nullopt).value();
        // The step the stop cut short could not be closed on the full disk either.
        ASSERT_TRUE(rr::record_action_step(state, run_id, 1, "typing", std::nullopt));
        const auto step = [&] { return rr::list_run_steps(state, run_id).value().at(0); };
        full_disk(true);
        // The close fails and returns the trigger's message as its error.
        auto closed = rr::close_execution_run(state, run_id, "stopped", std::nullopt, "notes");
        ASSERT_FALSE(closed) << c.name;
        EXPECT_EQ(closed.error(), "database or disk is full");
        // Clean-up during the outage returns 0, so the run whose close failed is not marked
        // interrupted.
        EXPECT_EQ(rr::clean_stale_runs(state).value(), 0) << c.name << ": the failed close is not taken for a crash";
        EXPECT_EQ(run().status, "running");
        // The step stays executing because its closing goes with the run's.
        EXPECT_EQ(step().status, "executing") << c.name << ": the step closes with its run or not at all";

        full_disk(false);
        // Once the trigger is dropped, the next write also writes the stored close with its
        // status, completed_at and notes, and fails the step that was cut short.
        ASSERT_TRUE(c.next_write()) << c.name;
        const auto row = run();
        EXPECT_EQ(row.status, "stopped") << c.name;
        EXPECT_TRUE(row.completed_at.has_value()) << c.name;
        EXPECT_EQ(row.clipboard, "notes") << c.name;
        EXPECT_EQ(step().status, "failed") << c.name;
        EXPECT_EQ(step().error_message, "Run stopped before this step finished") << c.name;
    }
}

// A cleaner thread loops clean_stale_runs while the main thread opens runs and closes and reopens
// every second one. Any run interrupted at any moment would leave an interrupted row.
TEST_F(RunRecords, RunsOpenedWhileTheCleanUpRunsAreNeverInterrupted) {
    constexpr int kRuns = 8;
    std::vector<std::int64_t> opened;
    // Atomic so the cleaner thread sees the stop flag set by the main thread.
    std::atomic<bool> done = false;
    std::thread cleaner([&] {
        while (!done) ASSERT_TRUE(rr::clean_stale_runs(state));
    });
    for (int i = 0; i < kRuns; ++i) {
        opened.push_back(rr::open_execution_run(state, automation_id, std::nullopt).value());
        opened.push_back(rr::open_execution_run(state, automation_id, std::nullopt).value());
        ASSERT_TRUE(rr::close_execution_run(state, opened.back(), "completed", std::nullopt, ""));
        ASSERT_TRUE(rr::reopen_execution_run(state, opened.back()));
    }
    done = true;
    cleaner.join();
    const auto interrupted = state
                                 .db([](SQLite::Database& db) {
                                     return db
                                         .execAndGet(
                                             "SELECT COUNT(*) FROM automation_execution_runs"
                                             " WHERE status = 'interrupted'")
                                         .getInt();
                                 })
                                 .value();
    // The fixture's run is also open and registered, so it counts toward this zero too.
    EXPECT_EQ(interrupted, 0) << "every run was live from the moment its row said running";
}

TEST_F(RunRecords, UsageTicksStopOnceTheSessionIsClosed) {
    // Ticks return rows changed: 1 while the session is open, 0 once complete_usage_session has
    // closed it, so total_seconds stays 30.
    const auto session = ur::open_usage_session(state, "u1", automation_id).value();
    EXPECT_EQ(ur::update_usage_seconds(state, session, 30).value(), 1);
    // The fifth value of the totals is read back as api_calls, and the provider name is stored
    // with them.
    EXPECT_EQ(ur::store_usage_totals(state, session, {100, 20, 5, 1, 3}, "claude").value(), 1);
    ASSERT_TRUE(state.db([&](SQLite::Database& db) {
        return repository::usage_session_repository::complete_usage_session(db, session);
    }));
    EXPECT_EQ(ur::update_usage_seconds(state, session, 40).value(), 0);
    auto sessions = state.db([](SQLite::Database& db) {
                        return repository::usage_session_repository::get_user_sessions(db, "u1", 1);
                    }).value();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].total_seconds, 30);
    EXPECT_EQ(sessions[0].billed_minutes, 1);
    EXPECT_EQ(sessions[0].usage.api_calls, 3);
    EXPECT_EQ(sessions[0].provider, "claude");
}

// An AppState with no connection set makes run_records return "Database not initialized" instead
// of touching a database.
TEST(RunRecordsWithoutStore, AccessBeforeTheConnectionIsAnError) {
    configuration::state::AppState empty;
    auto result = rr::open_execution_run(empty, 1, std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Database not initialized");
}

}  // namespace
