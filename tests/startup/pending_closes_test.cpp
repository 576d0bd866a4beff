/*
 * Tests how a run's failed close is written later: by the exit path within a time limit, or by a
 * timer while the program idles. Each test opens one run in a fresh store. A temporary trigger
 * then makes every update of run rows fail, as a full disk would, so close_execution_run leaves
 * the close pending. A manual clock measures the exit path's retry waits without real sleeping,
 * and TearDown clears the close callback and the live-run registry so no test's runs reach the
 * next.
 */
#include "startup/pending_closes.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <atomic>

#include "configuration/database.hpp"
#include "core/runtime.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "support/manual_clock.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace startup {
namespace {

namespace rr = repository::run_records;
using configuration::state::AppState;
using namespace std::chrono_literals;

// The managed state, counting the accesses made through it.
class CountingStore final : public configuration::state::ServiceAccess {
public:
    explicit CountingStore(AppState& state) : state_(state) {}
    int accesses() const { return accesses_; }

protected:
    // Counts each call, including those made from the timer's thread, which is why the counter is
    // atomic and mutable in a const method.
    AppState& app_state() const override {
        ++accesses_;
        return state_;
    }

private:
    AppState& state_;
    mutable std::atomic<int> accesses_ = 0;
};

// A run whose "stopped" close failed on a full disk (a trigger refuses every
// update of a run row until `full_disk(false)`).
class PendingCloses : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears runs left live by an earlier test, so only this fixture's run can be pending.
        rr::forget_live_runs_for_tests();
        state->set_connection(configuration::database::initialize_database(dir / "data").value());
        const auto automation = state->db([](SQLite::Database& db) {
                                         return repository::automation_repository::save_automation(db, "a", "o",
                                                                                                   "r", "{}");
                                     }).value();
        run_id = rr::open_execution_run(*state, automation, std::nullopt).value();
    }
    void TearDown() override {
        rr::on_close_kept({});
        rr::forget_live_runs_for_tests();
    }

    void full_disk(bool on) {
        ASSERT_TRUE(state->db([&](SQLite::Database& db) -> core::Result<void> {
            // A TEMP trigger exists only on this connection, so it fails only the writes made
            // through `state`.
            db.exec(on ? "CREATE TEMP TRIGGER full_disk BEFORE UPDATE ON automation_execution_runs "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                       : "DROP TRIGGER full_disk");
            return {};
        }));
    }
    void fail_the_close() {
        full_disk(true);
        // The close must fail here; otherwise nothing is pending and the tests below would pass
        // trivially.
        ASSERT_FALSE(rr::close_execution_run(*state, run_id, "stopped", std::nullopt, "notes"));
    }
    std::string status() {
        return state->db([&](SQLite::Database& db) {
                        return repository::automation_execution_repository::get_execution_run_by_id(db, run_id);
                    })
            .value()
            .value()
            .status;
    }

    test_support::TempDir dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::int64_t run_id = 0;
};

// The quit writes the run's own outcome once the store takes writes again
// within its limit; past the limit it gives up, and the next start will call
// the run interrupted.
TEST_F(PendingCloses, TheExitWritesAFailedCloseWithinItsLimit) {
    test_support::ScopedManualClock clock;
    fail_the_close();
    std::atomic<bool> written = false;
    std::jthread exit([&] { written = write_pending_closes_before_exit(*state, 2s); });
    // One sleep begun means the first try has already failed and the exit path is waiting to
    // retry.
    ASSERT_TRUE(clock->wait_for_sleeps_begun(1));
    EXPECT_EQ(status(), "running") << "the first try failed";
    full_disk(false);
    // Advancing exactly one step lets the second try run against the now writable store.
    clock->advance(kExitCloseRetryStep);
    exit.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(status(), "stopped");
    // Only one retry step passed, far inside the 2 s limit.
    EXPECT_EQ(clock->elapsed(), kExitCloseRetryStep);
}

TEST_F(PendingCloses, TheExitGivesUpAfterItsLimitWhileTheDiskStaysFull) {
    // Auto-advance lets each retry sleep finish at once, so giving up takes no real time.
    test_support::ScopedManualClock clock{{.auto_advance = true}};
    fail_the_close();
    EXPECT_FALSE(write_pending_closes_before_exit(*state, 2s));
    EXPECT_GE(clock->elapsed(), 2s);
    // It stops within one step past the limit: it does not start another full wait after 2 s.
    EXPECT_LT(clock->elapsed(), 2s + kExitCloseRetryStep);
    EXPECT_EQ(status(), "running");
}

TEST_F(PendingCloses, NothingPendingLetsTheExitGoOnAtOnce) {
    test_support::ScopedManualClock clock{{.auto_advance = true}};
    ASSERT_TRUE(rr::close_execution_run(*state, run_id, "completed", std::nullopt, ""));
    EXPECT_TRUE(write_pending_closes_before_exit(*state));
    // With no pending close there is no try and no sleep, so the clock stays at zero.
    EXPECT_EQ(clock->elapsed(), 0ms);
}

// While the program idles, a timer retries the close until it is written.
TEST_F(PendingCloses, AFailedCloseIsRetriedOnATimerUntilWritten) {
    core::Runtime runtime(1);
    auto store = std::make_shared<CountingStore>(*state);
    retry_pending_closes_on_a_timer(store, runtime, 10ms);
    fail_the_close();
    // Only the timer goes through `store`, so three accesses mean at least three timer tries.
    EXPECT_TRUE(test_support::wait_until([&] { return store->accesses() >= 3; }, 30s))
        << "the timer retries while the disk is full";
    EXPECT_EQ(status(), "running");

    full_disk(false);
    EXPECT_TRUE(test_support::wait_until([&] { return status() == "stopped"; }, 30s));
    // Zero left means the timer wrote the close and removed it from the pending set.
    EXPECT_EQ(rr::retry_pending_closes(*state), 0u);
    rr::on_close_kept({});
    runtime.shutdown();
}

}  // namespace
}  // namespace startup
