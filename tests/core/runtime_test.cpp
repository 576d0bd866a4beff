#include "core/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <set>

namespace {

using namespace std::chrono_literals;

TEST(Runtime, SpawnedTasksRunTogetherOnPoolThreads) {
    core::Runtime runtime(3);
    std::latch all_running(3);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::promise<void> done;
    std::atomic<int> finished = 0;
    for (int i = 0; i < 3; ++i) {
        runtime.spawn([&] {
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            // Only returns once all three run at the same time: a pool that ran
            // them one after another would never get here.
            all_running.arrive_and_wait();
            if (++finished == 3) done.set_value();
        });
    }
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(Runtime, ShutdownLetsTheRunningTaskFinishAndJoins) {
    auto runtime = std::make_unique<core::Runtime>(2);
    std::promise<void> started;
    std::atomic<bool> finished = false;
    runtime->spawn([&] {
        started.set_value();
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    ASSERT_EQ(started.get_future().wait_for(5s), std::future_status::ready);

    runtime->shutdown();
    EXPECT_TRUE(finished);
    runtime->shutdown();  // a second call is harmless
    runtime.reset();
}

TEST(Runtime, ShutdownDestroysWorkThatNeverStarted) {
    // Each task owns a token; its destruction tells whether the task's captures
    // were released, and `ran` whether the task itself ran.
    struct Token {
        std::atomic<int>* released;
        ~Token() { ++*released; }
    };
    std::atomic<int> released = 0;
    std::atomic<bool> ran = false;
    core::Runtime runtime(1);
    std::promise<void> started;
    runtime.spawn([&] {
        started.set_value();
        std::this_thread::sleep_for(100ms);
    });
    ASSERT_EQ(started.get_future().wait_for(5s), std::future_status::ready);
    runtime.spawn([&, token = std::make_shared<Token>(&released)] { ran = true; });

    runtime.shutdown();
    EXPECT_FALSE(ran);
    EXPECT_EQ(released, 1);

    runtime.spawn([&, token = std::make_shared<Token>(&released)] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(released, 2);
}

}  // namespace
