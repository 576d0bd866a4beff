#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/system.hpp"

namespace ostrevan::testing {

// A work queue with worker threads of its own, standing in for the system thread pool.
class ThreadQueue final : public WorkQueue {
public:
    explicit ThreadQueue(int workers = 3);
    ~ThreadQueue() override;

    void submit(std::function<void()> work) override;
    // Makes later submissions fail as the thread pool does when it cannot queue work.
    void refuseWork(bool refuse);
    // Waits until all submitted work, and the work it submitted in turn, has run.
    void drain();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> work_;
    int busy_ = 0;
    bool refusing_ = false;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace ostrevan::testing
