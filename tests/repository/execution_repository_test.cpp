/*
 * Tests the execution repository's runs and steps on a test database. A fixture provides helpers
 * that create an automation, a run and numbered executing action steps. StatementTrace hooks
 * SQLite's statement trace to record the SQL text of each statement, so the paged history tests
 * can count queries and inspect the step query. Other tests cover status writes and completed_at,
 * stale-run clean-up with a set of live run ids, and how closing a run closes the steps it left
 * executing.
 */
#include "repository/automation_execution_repository.hpp"

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/time.hpp"
#include "repository/automation_repository.hpp"
#include "support/step_rows.hpp"
#include "support/test_database.hpp"

namespace {

namespace executions = repository::automation_execution_repository;

// Collects the text of every statement the connection runs.
class StatementTrace {
public:
    // Registers on_statement for SQLITE_TRACE_STMT with this object as context. Only statements
    // run after construction are recorded, which is why tests create the trace after their setup
    // writes.
    explicit StatementTrace(SQLite::Database& db) : db_(db) {
        sqlite3_trace_v2(db_.getHandle(), SQLITE_TRACE_STMT, &StatementTrace::on_statement, this);
    }
    // Unregisters the callback so SQLite stops calling into this object. The trace must be
    // destroyed before the database it references.
    ~StatementTrace() { sqlite3_trace_v2(db_.getHandle(), 0, nullptr, nullptr); }
    const std::vector<std::string>& statements() const { return statements_; }

private:
    // For SQLITE_TRACE_STMT the third argument is the prepared statement. sqlite3_sql gives its
    // original text with ? placeholders unexpanded, which lets a test match "IN (?,?,?)".
    static int on_statement(unsigned, void* self, void* statement, void*) {
        static_cast<StatementTrace*>(self)->statements_.push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    }
    SQLite::Database& db_;
    std::vector<std::string> statements_;
};

class ExecutionRepository : public ::testing::Test {
protected:
    std::int64_t automation(const std::string& name) {
        return repository::automation_repository::save_automation(db(), name, "objective", "raw", "{}").value();
    }
    // Opens a run with no additional instructions and unwraps its new id.
    std::int64_t run(std::int64_t automation_id) { return executions::create_execution_run(db(), automation_id, std::nullopt).value(); }
    // Adds step `number` as an executing action whose explanation is "did <number>". ASSERT_TRUE
    // in this void helper returns only from the helper, so the calling test carries on after a
    // failure.
    void step(std::int64_t run_id, int number) {
        ASSERT_TRUE(executions::create_execution_step_with_type(db(), run_id, number, "did " + std::to_string(number),
                                                          std::nullopt, "executing", "action"));
    }
    // Gives the run a distinct start so the text order of started_at is certain.
    void set_started(std::int64_t run_id, const std::string& started_at) {
        SQLite::Statement update(db(), "UPDATE automation_execution_runs SET started_at = ? WHERE id = ?");
        update.bind(1, started_at);
        update.bind(2, run_id);
        update.exec();
    }
    SQLite::Database& db() { return store.db(); }

    test_support::TestDatabase store;
};

TEST_F(ExecutionRepository, NewRunAndStepCarryOneUtcTime) {
    const auto id = executions::create_execution_run(db(), automation("a"), std::string("be quick")).value();
    auto loaded = executions::get_execution_run_by_id(db(), id).value();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->status, "running");
    // A new run takes one timestamp for both started_at and created_at, written in UTC with an
    // explicit +00:00 offset.
    EXPECT_EQ(loaded->started_at, loaded->created_at);
    EXPECT_TRUE(loaded->started_at.ends_with("+00:00")) << loaded->started_at;
    EXPECT_EQ(loaded->additional_instructions, "be quick");
    EXPECT_FALSE(executions::get_execution_run_by_id(db(), id + 100).value().has_value());
    // No automation has id 9999, so creating a run for it fails on the foreign key instead of
    // writing an orphan run.
    EXPECT_FALSE(executions::create_execution_run(db(), 9999, std::nullopt).has_value()) << "foreign key";
}

TEST_F(ExecutionRepository, ClosingSetsOrClearsCompletedAt) {
    const auto id = run(automation("a"));
    struct Case {
        const char* status;
        bool completed_at_set;
    };
    // Each status is written to the same run in turn. Only "running" clears completed_at; every
    // other status, even an empty one, sets it. The error and clipboard are overwritten on every
    // write.
    for (const Case& c : {Case{"completed", true}, Case{"running", false}, Case{"", true}, Case{"interrupted", true}}) {
        ASSERT_TRUE(executions::update_execution_run_status_with_clipboard(db(), id, c.status, "err", "clip"));
        auto loaded = executions::get_execution_run_by_id(db(), id).value().value();
        EXPECT_EQ(loaded.status, c.status);
        EXPECT_EQ(loaded.completed_at.has_value(), c.completed_at_set) << c.status;
        EXPECT_EQ(loaded.error_message, "err");
        EXPECT_EQ(loaded.clipboard, "clip");
    }
}

TEST_F(ExecutionRepository, PagedHistoryRunsThreeStatementsAndGroupsSteps) {
    const auto a = automation("first");
    const auto b = automation("second");
    const auto r1 = run(a), r2 = run(b), r3 = run(a);
    // Distinct start days fix the page order newest first: r3, r2, r1.
    set_started(r1, "2026-01-01T10:00:00.000000+00:00");
    set_started(r2, "2026-01-02T10:00:00.000000+00:00");
    set_started(r3, "2026-01-03T10:00:00.000000+00:00");
    step(r1, 2);
    step(r1, 1);
    step(r3, 1);

    StatementTrace trace(db());
    auto page = executions::get_paginated_execution_runs_with_steps(db(), 10, 0).value();
    // The paged read takes exactly three statements. The third fetches steps for all three listed
    // runs through one IN list with three placeholders, not one query per run.
    ASSERT_EQ(trace.statements().size(), 3u);
    EXPECT_NE(trace.statements()[2].find("IN (?,?,?)"), std::string::npos) << trace.statements()[2];

    EXPECT_EQ(page.second, 3);
    ASSERT_EQ(page.first.size(), 3u);
    EXPECT_EQ(page.first[0].run.id, r3);
    // r3 belongs to automation a, named "first", so each page entry carries the name of its
    // automation.
    EXPECT_EQ(page.first[0].automation_name, "first");
    EXPECT_EQ(page.first[1].run.id, r2);
    EXPECT_TRUE(page.first[1].steps.empty()) << "a run without steps is listed with none";
    EXPECT_EQ(page.first[2].run.id, r1);
    ASSERT_EQ(page.first[2].steps.size(), 2u);
    // Steps of r1 were inserted as 2 then 1, so this shows they are ordered by number, not by
    // insertion.
    EXPECT_EQ(page.first[2].steps[0].step_number, 1) << "steps ordered by number";
    EXPECT_EQ(page.first[2].steps[1].step_number, 2);
}

TEST_F(ExecutionRepository, PagePastTheEndRunsNoStepsQuery) {
    run(automation("a"));
    StatementTrace trace(db());
    auto page = executions::get_paginated_execution_runs_with_steps(db(), 10, 5).value();
    EXPECT_TRUE(page.first.empty());
    EXPECT_EQ(page.second, 1);
    // Offset 5 is past the single run, so the page is empty while the total is still 1. No step
    // query is issued, which leaves two statements.
    EXPECT_EQ(trace.statements().size(), 2u);
}

TEST_F(ExecutionRepository, StaleCleanupInterruptsRunningRunsButNotLiveOnes) {
    const auto a = automation("a");
    const auto stale = run(a), live = run(a), done = run(a);
    ASSERT_TRUE(executions::update_execution_run_status_with_clipboard(db(), done, "completed", std::nullopt, std::nullopt));

    // live is spared because its id is passed in, and done is already completed. Only stale
    // changes, so the count is 1.
    EXPECT_EQ(executions::cleanup_stale_running_executions(db(), {live}).value(), 1);
    auto stale_row = executions::get_execution_run_by_id(db(), stale).value().value();
    EXPECT_EQ(stale_row.status, "interrupted");
    EXPECT_EQ(stale_row.error_message, "Task interrupted (app was restarted)");
    EXPECT_TRUE(stale_row.completed_at.has_value());
    EXPECT_EQ(executions::get_execution_run_by_id(db(), live).value()->status, "running");
    EXPECT_EQ(executions::get_execution_run_by_id(db(), done).value()->status, "completed");

    // With no live ids, the run still running (live) is interrupted. A second call finds nothing
    // running and returns 0.
    EXPECT_EQ(executions::cleanup_stale_running_executions(db()).value(), 1) << "at start-up nothing is live";
    EXPECT_EQ(executions::cleanup_stale_running_executions(db()).value(), 0);
}

// However a run is closed (by its loop, at the next start, after a failed
// closing write), the steps it left "executing" are closed with it; finished
// steps and the steps of runs still going keep their status.
TEST_F(ExecutionRepository, ClosingARunClosesTheStepsItLeftExecuting) {
    using test_support::StepRow;
    // Returns each step's status and error message for a run, in step-number order.
    const auto step_rows = [&](std::int64_t run_id) { return test_support::step_rows(db(), run_id); };
    const auto a = automation("a");
    // Each run: step 1 finished, step 2 still executing.
    const auto run_with_steps = [&] {
        const auto id = run(a);
        EXPECT_TRUE(executions::create_execution_step_with_type(db(), id, 1, "done", std::nullopt,
                                                                "completed", "action"));
        step(id, 2);
        return id;
    };
    struct Case {
        const char* name;
        // close receives the run to close and a second run that stays running; the second serves
        // as the live id in the clean-up case.
        std::function<void(std::int64_t closed, std::int64_t live)> close;
        StepRow unfinished;
    };
    // Closing as "stopped" without an error fails the executing step with a fixed message, and
    // "failed" copies the run's error onto it. Returning to "running" leaves the step executing.
    // Start-up clean-up fails it with the interruption message.
    const Case cases[] = {
        {"stopped without an error",
         [&](std::int64_t id, std::int64_t) {
             ASSERT_TRUE(executions::update_execution_run_status_with_clipboard(db(), id, "stopped",
                                                                                std::nullopt, std::nullopt));
         },
         {"failed", "Run stopped before this step finished"}},
        {"failed with the run's error",
         [&](std::int64_t id, std::int64_t) {
             ASSERT_TRUE(executions::update_execution_run_status_with_clipboard(
                 db(), id, "failed", "Model unreachable", std::nullopt));
         },
         {"failed", "Model unreachable"}},
        {"back to running for a continuation",
         [&](std::int64_t id, std::int64_t) {
             ASSERT_TRUE(executions::update_execution_run_status_with_clipboard(db(), id, "running",
                                                                                std::nullopt, std::nullopt));
         },
         {"executing", std::nullopt}},
        {"interrupted at the next start (the other run is live)",
         [&](std::int64_t, std::int64_t live) {
             ASSERT_TRUE(executions::cleanup_stale_running_executions(db(), {live}));
         },
         {"failed", "Task interrupted (app was restarted)"}},
    };
    for (const auto& c : cases) {
        // Each case uses two fresh runs, so earlier cases' closures never show up in the expected
        // rows.
        const auto closed = run_with_steps();
        const auto live = run_with_steps();
        c.close(closed, live);
        EXPECT_EQ(step_rows(closed), (std::vector<StepRow>{{"completed", std::nullopt}, c.unfinished}))
            << c.name;
        EXPECT_EQ(step_rows(live),
                  (std::vector<StepRow>{{"completed", std::nullopt}, {"executing", std::nullopt}}))
            << c.name << ": another run's steps are left alone";
    }
}

TEST_F(ExecutionRepository, RunsByAutomationAndStepCount) {
    const auto a = automation("a");
    const auto r1 = run(a), r2 = run(a);
    set_started(r1, "2026-01-01T10:00:00.000000+00:00");
    set_started(r2, "2026-01-02T10:00:00.000000+00:00");
    run(automation("b"));
    step(r1, 1);
    step(r1, 2);
    // Only automation a's two runs come back, newest start first; b's run is excluded.
    auto runs = executions::get_execution_runs_by_automation(db(), a).value();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, r2);
    EXPECT_EQ(executions::get_step_count(db(), r1).value(), 2);
    // A run with no steps counts 0 rather than failing.
    EXPECT_EQ(executions::get_step_count(db(), r2).value(), 0);
}

}  // namespace
