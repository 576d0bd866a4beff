// The billed time of a metered run on a test clock: the arithmetic of a tick,
// the paused time it leaves out, what the closing of the session stores, and a
// late tick after it.
#include "engine/automation_agent_engine/usage_meter.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "configuration/database.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/usage_tracker.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_usage_records.hpp"
#include "repository/usage_session_repository.hpp"
#include "settings/access.hpp"
#include "support/run_state_reset.hpp"
#include "support/temp_dir.hpp"
#include "support/test_run.hpp"

namespace {

using namespace std::chrono_literals;
using namespace engine::automation_agent_engine;
using json = nlohmann::json;

// Writes a guarded global under its own mutex, as the engine's readers expect.
template <class T, class V>
void put(core::Guarded<T>& held, V value) {
    std::lock_guard lock(held.mutex);
    held.value = std::move(value);
}

// Each test gets a fresh database in a temporary directory holding one saved automation and one
// open usage session for "user-1". The globals name that session as current and start it at the
// clock's present moment. Every "usage_update" payload is kept for inspection.
class UsageMeter : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        run.store.set_connection(configuration::database::initialize_database(dir.path()).value());
        const auto automation_id = run.store
                                       .db([](SQLite::Database& db) {
                                           return repository::automation_repository::save_automation(
                                               db, "Sign up", "objective", "", "{}");
                                       })
                                       .value();
        session_id = repository::run_usage_records::open_usage_session(run.store, "user-1", automation_id).value();
        put(CURRENT_USAGE_SESSION_ID(), session_id);
        put(SESSION_START_TIME(), run.clock.steady_now());
        // The listener and last_update share the mutex, so payloads are read consistently with how
        // they are appended.
        run.events.listen("usage_update", [this](const json& payload) {
            std::lock_guard lock(mutex);
            updates.push_back(payload);
        });
    }
    void TearDown() override {
        // Some tests emplace a global conversation; clearing it keeps token counts from carrying
        // into the next test.
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        engine::usage_tracker::LLM_SESSION().session.reset();
        test_support::reset_run_state();
    }

    // Expects exactly one stored session for the user, the one opened in SetUp.
    entity::usage_session::UsageSession row() {
        auto rows = run.store
                        .db([&](SQLite::Database& db) {
                            return repository::usage_session_repository::get_user_sessions(db, "user-1", 5);
                        })
                        .value();
        EXPECT_EQ(rows.size(), 1u);
        return rows.at(0);
    }
    // Returns a null json when no update has been sent, which lets tests assert that nothing was
    // reported.
    json last_update() {
        std::lock_guard lock(mutex);
        return updates.empty() ? json() : updates.back();
    }

    test_support::TempDir dir;
    test_support::TestRun run;
    std::int64_t session_id = 0;
    std::mutex mutex;
    std::vector<json> updates;
};

// Seconds are truncated (1999 ms gives 1). Every case fits started minutes times rate over 100: 61
// s is two started minutes, so 2 at rate 100 and 4 at rate 200, while 0 s bills 0.
TEST_F(UsageMeter, EachTickStoresAndReportsTheBilledTime) {
    struct Case {
        std::chrono::milliseconds since_start;
        std::int32_t rate;
        std::int32_t seconds;
        std::int32_t minutes;
    };
    const Case cases[] = {
        {0s, 100, 0, 0}, {1s, 100, 1, 1}, {1999ms, 100, 1, 1}, {60s, 100, 60, 1}, {61s, 100, 61, 2},
        {0s, 200, 0, 0}, {1s, 200, 1, 2}, {60s, 200, 60, 2},   {61s, 200, 61, 4}, {3600s, 100, 3600, 60},
    };
    for (const auto& c : cases) {
        // Moving the start back instead of advancing the clock keeps each case independent of the
        // ones before it.
        put(SESSION_START_TIME(), run.clock.steady_now() - c.since_start);
        ASSERT_TRUE(tick_usage(run.context, c.rate));
        EXPECT_EQ(
            last_update(),
            (json{{"sessionId", session_id}, {"elapsedSeconds", c.seconds}, {"billedMinutes", c.minutes}}))
            << c.since_start.count() << " ms at rate " << c.rate;
        // Each tick also writes the elapsed seconds to the stored session row.
        EXPECT_EQ(row().total_seconds, c.seconds);
    }
}

// Twenty unpaused seconds, then a 30 s pause, then ten more: billed time is elapsed time minus all
// paused time, never below zero.
TEST_F(UsageMeter, APauseKeepsItsTimeOutOfTheBill) {
    run.clock.advance(20s);
    put(USAGE_PAUSED(), true);
    put(PAUSE_START_TIME(), run.clock.steady_now());
    run.clock.advance(15s);
    // An open pause counts from its start: 35 s elapsed minus 15 s paused gives 20.
    EXPECT_EQ(billed_seconds(run.clock), 20) << "an open pause counts up to the tick";
    run.clock.advance(15s);
    put(USAGE_PAUSED(), false);
    put(PAUSE_START_TIME(), std::nullopt);
    // Closing the pause by hand takes three writes: clear the flag, clear the start, and add its
    // 30 s to the total.
    put(TOTAL_PAUSED_DURATION(), std::chrono::steady_clock::duration(30s));
    run.clock.advance(10s);
    // 60 s elapsed minus 30 s paused gives 30.
    EXPECT_EQ(billed_seconds(run.clock), 30);

    put(TOTAL_PAUSED_DURATION(), std::chrono::steady_clock::duration(90s));
    // 60 s elapsed minus 90 s paused would be negative, so it is clamped to 0.
    EXPECT_EQ(billed_seconds(run.clock), 0) << "pauses longer than the session bill nothing";
}

// A tick returns false when either the session id or the start time is missing. It then sends no
// update, which tells the ticker to end.
TEST_F(UsageMeter, WithoutAMeteredSessionTheTickerEnds) {
    put(CURRENT_USAGE_SESSION_ID(), std::nullopt);
    EXPECT_FALSE(tick_usage(run.context, 100));
    put(CURRENT_USAGE_SESSION_ID(), session_id);
    put(SESSION_START_TIME(), std::nullopt);
    EXPECT_FALSE(tick_usage(run.context, 100));
    EXPECT_TRUE(last_update().is_null());
}

// A tick at 0 s is followed by 7 s of work. Closing the session stores the total seconds, one
// started minute, the conversation's token counts and the provider read from the "api_choice"
// setting.
TEST_F(UsageMeter, ClosingBillsTheTimeSinceTheLastTickWithTheRunsTokens) {
    ASSERT_TRUE(settings::access::write_setting(run.store, "api_choice", "claude"));
    ASSERT_TRUE(tick_usage(run.context, 100));
    {
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        // The tokens stored on closing are read from this global conversation.
        auto& session = engine::usage_tracker::LLM_SESSION().session.emplace("s", "prompt", "go");
        session.usage = {.input_tokens = 30, .output_tokens = 6, .cache_read_tokens = 2, .api_calls = 3};
    }
    run.clock.advance(7s);
    finalize_usage_session(run.context, session_id, true);

    auto closed = row();
    EXPECT_EQ(closed.status, "completed");
    EXPECT_EQ(closed.total_seconds, 7);
    EXPECT_EQ(closed.billed_minutes, 1);
    EXPECT_EQ(closed.usage,
              (entity::token_usage::TokenUsage{
                  .input_tokens = 30, .output_tokens = 6, .cache_read_tokens = 2, .api_calls = 3}));
    EXPECT_EQ(closed.provider, "claude");
    EXPECT_TRUE(closed.ended_at.has_value());

    run.clock.advance(120s);
    // Finalizing leaves the session id and start time in place, so a later tick still reports. The
    // stored total, however, stays at the closing value.
    ASSERT_TRUE(tick_usage(run.context, 100)) << "a late tick still reports while the globals stand";
    closed = row();
    EXPECT_EQ(closed.total_seconds, 7) << "a closed session's time is final";
    EXPECT_EQ(closed.status, "completed");
}

// A cancelled session is billed like a completed one: 61 s is two started minutes. With no
// conversation started, it stores zero tokens.
TEST_F(UsageMeter, ACancelledSessionKeepsItsStartedMinutes) {
    run.clock.advance(61s);
    finalize_usage_session(run.context, session_id, false);
    const auto closed = row();
    EXPECT_EQ(closed.status, "cancelled");
    EXPECT_EQ(closed.total_seconds, 61);
    EXPECT_EQ(closed.billed_minutes, 2);
    EXPECT_EQ(closed.usage, entity::token_usage::TokenUsage{}) << "no conversation, no tokens";
}

}  // namespace
