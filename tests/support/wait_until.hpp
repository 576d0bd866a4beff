#pragma once
// Polls a condition that another thread makes true, every 5 ms, up to a limit
// in real time.
//
//   ASSERT_TRUE(test_support::wait_until([&] { return !server.requests().empty(); }));

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// True once `done` holds; false when `limit` passed first.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace test_support
