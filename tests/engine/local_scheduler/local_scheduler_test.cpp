// The local scheduler on the manual clock with a temporary store and a run
// entry the test holds open or lets finish: which schedules start, when, how
// often, and what a continuation is told.

#include "engine/local_scheduler/local_scheduler.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "configuration/database.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/local_scheduler/schedule_checker.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace scheduler = engine::local_scheduler;
namespace schedules = repository::schedule_repository;
using engine::automation_agent_engine::RUN_SLOT;
using engine::automation_agent_engine::RunLease;
using scheduler::ContinuationRequest;
using namespace std::chrono_literals;

// Records each start; with `hold` set, a run lasts until the test releases it.
class HeldRuns final : public scheduler::ScheduledRuns {
public:
    // One recorded call: the automation it was for, and for a continuation the whole request, so a
    // test can compare it with an expected ContinuationRequest.
    struct Start {
        std::int64_t automation_id = 0;
        std::optional<ContinuationRequest> continuation;  // none for a fresh run
    };

    // With hold true every run blocks inside record until release() or a 5 s timeout; with false
    // each run returns at once, as the timer test needs when nothing releases.
    explicit HeldRuns(bool hold) : hold_(hold) {}

    // The lease is not used here; the run counts as in progress until record returns.
    core::Result<void> run_fresh(const RunLease&, std::int64_t automation_id) override {
        return record({automation_id, std::nullopt});
    }
    core::Result<void> run_continuation(const RunLease&, const ContinuationRequest& request) override {
        return record({request.automation_id, request});
    }

    // Ends the runs in progress.
    void release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Returns false if fewer than count starts arrive within 5 s; callers wrap it in ASSERT_TRUE
    // so a run that never starts fails the test instead of hanging it.
    bool wait_for_starts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return starts_.size() >= count; });
    }
    // A copy taken under the lock, so the test can read it while scheduler threads keep appending.
    std::vector<Start> starts() {
        std::lock_guard lock(mutex_);
        return starts_;
    }

private:
    // Pushes and notifies before waiting, so wait_for_starts wakes while this run is still held.
    // The generation is read under the same lock as the push, so a release that comes after the
    // push frees this run. The wait is bounded at 5 s and its result is ignored, so a run the test
    // never releases still returns success after the timeout.
    core::Result<void> record(Start start) {
        std::unique_lock lock(mutex_);
        starts_.push_back(std::move(start));
        changed_.notify_all();
        const auto generation = released_;
        if (hold_) changed_.wait_for(lock, 5s, [&] { return released_ > generation; });
        return {};
    }

    const bool hold_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Start> starts_;
    int released_ = 0;
};

// Turns a timestamp literal with its UTC offset into an Instant for the manual clock and the
// expected values.
core::time::Instant at(const char* text) { return core::time::parse(text).value(); }

class LocalScheduler : public ::testing::Test {
protected:
    // Runs op on the store's connection and unwraps the result, so a failing query stops the test
    // at the call.
    template <class Op>
    auto db(Op&& op) {
        return state->db(std::forward<Op>(op)).value();
    }

    // Run state is reset first so a slot or flag left by another test cannot leak in. The clock
    // starts at 08:00 local time, an hour before the daily 09:00 schedules, and one automation
    // "Digest" is stored as their default owner.
    void SetUp() override {
        test_support::reset_run_state();
        state->set_connection(configuration::database::initialize_database(dir / "data").value());
        clock->set_now(at("2026-05-06T08:00:00+02:00"));
        automation_id = db([](SQLite::Database& d) {
            return repository::automation_repository::save_automation(d, "Digest", "o", "r", "{}");
        });
    }
    // Held runs are released first. Otherwise a run blocked in record would keep the slot for up
    // to 5 s before wait_until_free could succeed. The running flag is cleared so the next
    // start_scheduler call is not taken for a duplicate.
    void TearDown() override {
        runs->release();
        EXPECT_TRUE(RUN_SLOT().wait_until_free(60s));
        scheduler::SCHEDULER_RUNNING() = false;
        test_support::reset_run_state();
    }

    // A daily schedule at hour for the current automation_id. Given a run id, and optionally a
    // prompt, the schedule continues that run instead of starting fresh.
    std::int64_t daily(std::int32_t hour, std::optional<std::int64_t> run_id = std::nullopt,
                       std::optional<std::string> prompt = std::nullopt) {
        return db([&](SQLite::Database& d) {
            return schedules::create_schedule(d, {.automation_id = automation_id,
                                                  .recurrence_type = "daily",
                                                  .hour = hour,
                                                  .persistent_run_id = run_id,
                                                  .continuation_prompt = std::move(prompt)});
        });
    }
    schedules::AutomationSchedule stored(std::int64_t id) {
        return db([&](SQLite::Database& d) { return schedules::get_schedule_by_id(d, id); }).value();
    }
    // Counts captured scheduler log lines that contain text anywhere, so a test can check that a
    // warning appears once and not once per tick.
    std::size_t lines_with(std::string_view text) {
        const auto lines = log.lines();
        return static_cast<std::size_t>(std::ranges::count_if(
            lines, [&](const std::string& line) { return line.find(text) != line.npos; }));
    }
    // One tick that starts a run, and that run to its end.
    void tick_through_one_run() {
        // The count is taken before the tick, so the wait needs a new start and is not satisfied
        // by an earlier one.
        const auto before = runs->starts().size();
        checker.tick();
        ASSERT_TRUE(runs->wait_for_starts(before + 1));
        runs->release();
        ASSERT_TRUE(RUN_SLOT().wait_until_free(60s));
    }
    // One tick, then the wait until its run (if any) has given the slot back.
    void tick_and_settle() {
        checker.tick();
        ASSERT_TRUE(RUN_SLOT().wait_until_free(60s));
    }

    // The time zone is fixed so that "daily at 9" and the +02:00 literals refer to the same local
    // time.
    test_support::ScopedTimeZone tz{"Europe/Berlin"};
    test_support::ScopedManualClock clock;
    test_support::TempDir dir;
    std::shared_ptr<configuration::state::AppState> state =
        std::make_shared<configuration::state::AppState>();
    std::shared_ptr<HeldRuns> runs = std::make_shared<HeldRuns>(true);
    test_support::LogCapture log{core::logger_for("Vestrel::engine::local_scheduler")};
    std::int64_t automation_id = 0;
    // Last: its threads are joined before what its tasks use goes.
    core::Runtime runtime{2};
    scheduler::ScheduleChecker checker{state, runs, runtime};
};

// Missed occurrences do not pile up. One run covers them all, a second tick starts nothing, and
// the next occurrence is computed from the current time.
TEST_F(LocalScheduler, ATimeMissedWhileClosedRunsOnceAndMovesOn) {
    const auto id = daily(9);
    checker.tick();
    EXPECT_TRUE(runs->starts().empty()) << "not due before 09:00";

    clock->set_now(at("2026-05-08T12:00:00.5+02:00"));  // two days' occurrences missed
    tick_through_one_run();
    // A second tick right after the run proves the missed occurrence of the 7th does not fire
    // separately.
    tick_and_settle();
    ASSERT_EQ(runs->starts().size(), 1u);
    EXPECT_EQ(runs->starts()[0].automation_id, automation_id);
    EXPECT_FALSE(runs->starts()[0].continuation);
    // It is 12:00 on May 8, past that day's 09:00, so the next occurrence is May 9 at 09:00. May 7
    // and May 8 are skipped.
    EXPECT_EQ(stored(id).next_run_at, "2026-05-09T09:00:00+02:00");
    // last_run_at records the tick's own time with microseconds, not the occurrence it stood for.
    EXPECT_EQ(stored(id).last_run_at, "2026-05-08T12:00:00.500000+02:00");
}

// While the slot is busy a due schedule is neither run nor advanced, so it stays due. The skip is
// logged once however many ticks find it waiting, and once the slot is free it runs exactly once.
TEST_F(LocalScheduler, ADueScheduleWaitsForTheRunInProgressAndStartsOnceAfterIt) {
    const auto id = daily(9);
    // The test holds the run slot itself, as a run the user started would, so the scheduler finds
    // it busy.
    auto users_run = RUN_SLOT().take().value();
    clock->set_now(at("2026-05-06T09:00:10+02:00"));
    checker.tick();
    clock->advance(30s);
    checker.tick();
    EXPECT_TRUE(runs->starts().empty());
    EXPECT_EQ(stored(id).next_run_at, "2026-05-06T09:00:00+02:00") << "not marked while it waits";
    EXPECT_EQ(lines_with("warning [Scheduler] Skipping schedule"), 1u) << "one warning per occurrence";

    // Frees the slot without a result, so the next tick can take it.
    std::move(users_run).give_back({});
    clock->advance(30s);
    tick_through_one_run();
    clock->advance(30s);
    tick_and_settle();
    EXPECT_EQ(runs->starts().size(), 1u);
    EXPECT_EQ(stored(id).next_run_at, "2026-05-07T09:00:00+02:00");
}

// Two schedules due at the same time do not run in parallel. The first holds the slot, and the
// second starts on the first tick after the slot is given back.
TEST_F(LocalScheduler, TwoDueInOneTickRunOneAfterTheOther) {
    const auto first = daily(9);
    const auto second = daily(9);
    clock->set_now(at("2026-05-06T09:00:10+02:00"));
    checker.tick();
    ASSERT_TRUE(runs->wait_for_starts(1));
    clock->advance(30s);
    checker.tick();
    EXPECT_EQ(runs->starts().size(), 1u) << "the second waits for the first";

    runs->release();
    // The slot must be free before the next tick; otherwise that tick would only log a skip.
    ASSERT_TRUE(RUN_SLOT().wait_until_free(60s));
    clock->advance(30s);
    tick_through_one_run();
    tick_and_settle();
    EXPECT_EQ(runs->starts().size(), 2u);
    EXPECT_EQ(stored(first).next_run_at, "2026-05-07T09:00:00+02:00");
    EXPECT_EQ(stored(second).next_run_at, "2026-05-07T09:00:00+02:00");
}

// Each case creates its own automation, run and schedule and ticks at 09:00:30 on May 6, a
// Wednesday, hence the date text. The prompt is trimmed, and a blank or missing prompt becomes
// "Continue this run.". A missing completion message gets a fixed phrase. A run that is missing or
// belongs to another automation gives a fresh run, and a missing automation still continues under
// "Automation #<id>".
TEST_F(LocalScheduler, ContinuationsCarryTodaysDateAndThePreviousCompletion) {
    struct Case {
        const char* what;
        std::optional<std::string> prompt;
        bool run_exists;
        std::optional<std::string> completion;
        bool automation_exists;
        std::optional<ContinuationRequest> expected;  // none: a fresh run instead
        bool run_of_this_automation = true;
    };
    const std::string date = "(Today's date is Wednesday, May 6, 2026). ";
    const auto request = [&](std::string name, std::string follow_up, std::string previous) {
        return ContinuationRequest{.objective = "Continue '" + name + "' - " + date + follow_up,
                                   .plan = "Previous completion: " + previous +
                                           "\n\nContinue executing this task with today's date context.",
                                   .name = name + " (Scheduled Continuation)",
                                   .follow_up = date + follow_up};
    };
    const Case cases[] = {
        {"trimmed prompt", "  check  ", true, "Sent 3 mails", true,
         request("Digest", "check", "Sent 3 mails")},
        {"blank prompt", " \t", true, "done", true, request("Digest", "Continue this run.", "done")},
        {"no completion message", std::nullopt, true, std::nullopt, true,
         request("Digest", "Continue this run.", "No previous completion message")},
        {"missing run", "check", false, std::nullopt, true, std::nullopt},
        {"missing automation", "check", true, "done", false, std::nullopt},
        {"another automation's run, stored before such runs were refused", "check", true, "done", true,
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reassigning automation_id makes daily() and the expectations use this case's automation.
        // Earlier cases' schedules were moved to the next day by their runs, so only this one is
        // due.
        automation_id = db([](SQLite::Database& d) {
            return repository::automation_repository::save_automation(d, "Digest", "o", "r", "{}");
        });
        const auto run_owner = c.run_of_this_automation ? automation_id : db([](SQLite::Database& d) {
            return repository::automation_repository::save_automation(d, "Other", "o", "r", "{}");
        });
        auto run_id = db([&](SQLite::Database& d) {
            return repository::automation_execution_repository::create_execution_run(d, run_owner,
                                                                                     std::nullopt);
        });
        if (c.completion)
            db([&](SQLite::Database& d) {
                return repository::automation_execution_repository::update_completion_message(d, run_id,
                                                                                              *c.completion);
            });
        // Shifting the id leaves the schedule pointing at a run that was never created in this
        // test.
        if (!c.run_exists) run_id += 1000;
        // The clock goes back to 08:00 so the new schedule's first occurrence is today's 09:00,
        // due at the tick below.
        clock->set_now(at("2026-05-06T08:00:00+02:00"));
        daily(9, run_id, c.prompt);
        // Foreign keys are switched off only for the delete, so the automation row can go while
        // its schedule and run still refer to it.
        if (!c.automation_exists)
            db([&](SQLite::Database& d) {
                d.exec("PRAGMA foreign_keys = OFF");
                d.exec("DELETE FROM automations WHERE id = " + std::to_string(automation_id));
                d.exec("PRAGMA foreign_keys = ON");
            });
        clock->set_now(at("2026-05-06T09:00:30+02:00"));
        tick_through_one_run();
        const auto start = runs->starts().back();
        // The start names the case's automation even when its row is gone or the run belongs to
        // another one.
        EXPECT_EQ(start.automation_id, automation_id);
        auto expected = c.expected;
        if (!c.automation_exists) {
            const std::string name = "Automation #" + std::to_string(automation_id);
            expected = request(name, "check", "done");
        }
        // The ids are only known at run time, so they are filled into the expectation here.
        if (expected) {
            expected->automation_id = automation_id;
            expected->execution_run_id = run_id;
        }
        EXPECT_EQ(start.continuation, expected);
    }
}

// A second start_scheduler call while one checker runs only logs a skip. The running checker ticks
// on its own 5 ms timer and starts the due schedule once; later ticks find it advanced to
// tomorrow.
TEST_F(LocalScheduler, StartedTwiceOneCheckerTicksOnItsTimer) {
    daily(9);
    clock->set_now(at("2026-05-06T09:00:10+02:00"));
    // A non-holding HeldRuns, because nothing in this test releases runs and the timer must be
    // able to finish one.
    auto quick = std::make_shared<HeldRuns>(false);
    for (int i = 0; i < 2; ++i)
        scheduler::start_scheduler({.store = state, .runs = quick, .runtime = runtime, .interval = 5ms});
    ASSERT_TRUE(quick->wait_for_starts(1));
    ASSERT_TRUE(RUN_SLOT().wait_until_free(60s));
    EXPECT_EQ(lines_with("[Scheduler] Starting local schedule checker"), 1u);
    EXPECT_EQ(lines_with("[Scheduler] Already running — skipping duplicate start"), 1u);
    EXPECT_EQ(quick->starts().size(), 1u);
}

}  // namespace
