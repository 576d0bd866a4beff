/*
 * Tests core::LogForwarding by giving it a Post that only queues tasks and a Deliver that records
 * each level and message, then running the queue by hand. A record is therefore seen only after
 * run(), never during the logging call. The checks cover how spdlog levels map to numbers, the
 * lowest-level filter, a record logged from inside a delivery, and deliveries still queued when
 * the forwarding object is destroyed. Every test logs through the same named logger, so any test
 * that raises its level sets it back to info.
 */
#include "core/log_forwarding.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "core/log.hpp"

namespace {

using Record = std::pair<int, std::string>;

// Deliveries wait in a queue until the test runs them, as the shell's loop would.
struct Forwarded {
    // Tasks posted by the forwarding; nothing in them runs until run() is called.
    std::vector<std::function<void()>> queued;
    std::vector<Record> records;
    // Optional hook that runs inside each delivery, so a test can log while a record is being
    // delivered.
    std::function<void(int, const std::string&)> on_record;

    core::LogForwarding::Post post() {
        return [this](std::function<void()> task) { queued.push_back(std::move(task)); };
    }
    core::LogForwarding::Deliver deliver() {
        return [this](int level, const std::string& message) {
            records.emplace_back(level, message);
            if (on_record) on_record(level, message);
        };
    }
    void run() {
        // The queue is emptied before any task runs, so tasks posted during this run wait for the
        // next run instead of joining this loop.
        auto tasks = std::exchange(queued, {});
        for (auto& task : tasks) task();
    }
};

TEST(LogForwarding, DeliversEachRecordWithItsLevelOutsideTheLoggingCall) {
    Forwarded out;
    core::LogForwarding forwarding(out.post(), out.deliver(), 1);
    auto log = core::logger_for("Vestrel::core::log_forwarding_test");
    log->set_level(spdlog::level::trace);
    log->trace("t");
    log->debug("d");
    log->info("i");
    log->warn("w");
    log->error("e");
    log->critical("c");
    // The logger is shared by name with the other tests here, so its level goes back to info.
    log->set_level(spdlog::level::info);
    // Nothing arrives inside the logging calls; delivery waits for the queued tasks.
    EXPECT_TRUE(out.records.empty());
    out.run();
    const std::string name = "[Vestrel::core::log_forwarding_test] ";
    // Each message gets the logger name in brackets. Levels are trace 1 through error 5, and
    // critical is also delivered as 5.
    EXPECT_EQ(out.records, (std::vector<Record>{
                               {1, name + "t"}, {2, name + "d"}, {3, name + "i"}, {4, name + "w"}, {5, name + "e"}, {5, name + "c"}}));
}

// The page is sent warnings and errors only: information records (prompts
// among them) stay in the log files.
TEST(LogForwarding, SendsOnlyRecordsAtItsLowestLevelOrAbove) {
    Forwarded out;
    core::LogForwarding forwarding(out.post(), out.deliver(), core::LogForwarding::kWarning);
    auto log = core::logger_for("Vestrel::core::log_forwarding_test");
    log->set_level(spdlog::level::trace);
    log->trace("t");
    log->debug("d");
    log->info("the whole prompt");
    log->warn("w");
    log->error("e");
    log->set_level(spdlog::level::info);
    out.run();
    std::vector<int> levels;
    for (const auto& [level, message] : out.records) levels.push_back(level);
    // Only the warning and the error get through, as levels 4 and 5; trace, debug and info are
    // dropped.
    EXPECT_EQ(levels, (std::vector<int>{4, 5}));
}

TEST(LogForwarding, ARecordLoggedWhileDeliveringIsNotForwardedAgain) {
    Forwarded out;
    core::LogForwarding forwarding(out.post(), out.deliver(), 1);
    auto log = core::logger_for("Vestrel::core::log_forwarding_test");
    // Every delivery logs a warning through the same logger; if it were forwarded, it would feed
    // another delivery.
    out.on_record = [&](int, const std::string&) { log->warn("delivery logged this"); };
    log->info("first");
    out.run();
    // The second run finds no task queued by the first, so only "first" was recorded and the
    // warning was never posted.
    out.run();
    ASSERT_EQ(out.records.size(), 1u);
    EXPECT_TRUE(out.queued.empty());
}

TEST(LogForwarding, NothingIsDeliveredOnceForwardingEnds) {
    Forwarded out;
    auto log = core::logger_for("Vestrel::core::log_forwarding_test");
    {
        core::LogForwarding forwarding(out.post(), out.deliver(), 1);
        // This record is queued while the forwarding exists, but its task runs only after the
        // forwarding's scope has closed.
        log->info("queued before the end");
    }
    log->info("after the end");
    out.run();
    // Neither the record queued before destruction nor the one logged after it is delivered.
    EXPECT_TRUE(out.records.empty());
}

}  // namespace
