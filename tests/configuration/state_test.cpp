#include "configuration/state.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace {

using configuration::state::AppState;

std::unique_ptr<SQLite::Database> memory_database() {
    auto db = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec("CREATE TABLE counter (value INTEGER NOT NULL); INSERT INTO counter VALUES (0);");
    return db;
}

TEST(AppState, AccessBeforeTheConnectionIsStoredIsAnError) {
    AppState state;
    auto plain = state.db([](SQLite::Database&) { return 1; });
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "Database not initialized");
    auto result = state.db_mut([](SQLite::Database&) -> core::Result<int> { return 1; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Database not initialized");
}

TEST(AppState, ResultsAndErrorsPassThroughAndTheNextAccessWorks) {
    AppState state;
    state.set_connection(memory_database());

    auto failed = state.db([](SQLite::Database&) -> core::Result<int> { return core::fail("no such automation"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no such automation");

    auto thrown = state.db_mut([](SQLite::Database& db) { db.exec("INSERT INTO missing_table VALUES (1)"); });
    ASSERT_FALSE(thrown);
    EXPECT_NE(thrown.error().find("no such table"), std::string::npos) << thrown.error();

    auto value = state.db([](SQLite::Database& db) { return db.execAndGet("SELECT value FROM counter").getInt(); });
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, 0);
}

TEST(AppState, NestedAccessIsRefusedInsteadOfDeadlocking) {
    AppState state;
    state.set_connection(memory_database());
    auto outer = state.db([&](SQLite::Database&) { return state.db([](SQLite::Database&) { return 1; }); });
    ASSERT_FALSE(outer);
    EXPECT_EQ(outer.error(), "Nested database access refused");
    EXPECT_TRUE(state.db([](SQLite::Database&) { return 1; }));
}

TEST(AppState, ConcurrentOperationsNeverOverlap) {
    AppState state;
    state.set_connection(memory_database());
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    auto worker = [&] {
        for (int i = 0; i < 50; ++i) {
            auto done = state.db_mut([&](SQLite::Database& db) {
                if (inside.fetch_add(1) != 0) overlapped = true;
                // A read-modify-write split over two statements: lost updates if
                // two operations interleave.
                const int value = db.execAndGet("SELECT value FROM counter").getInt();
                std::this_thread::yield();
                db.exec("UPDATE counter SET value = " + std::to_string(value + 1));
                inside.fetch_sub(1);
            });
            ASSERT_TRUE(done) << done.error();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();

    EXPECT_FALSE(overlapped);
    auto total = state.db([](SQLite::Database& db) { return db.execAndGet("SELECT value FROM counter").getInt(); });
    EXPECT_EQ(*total, 200);
}

}  // namespace
