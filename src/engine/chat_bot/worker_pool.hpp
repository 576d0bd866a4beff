#pragma once
// A small executor of its own for a bot: its threads may wait on model calls,
// whole runs and pauses without holding a thread of the shared runtime. Tasks
// run in the order posted on whichever thread is free; the destructor asks
// running tasks to stop, drops the ones not begun and joins.
//
//   WorkerPool pool(4);
//   pool.post([](std::stop_token stop) { core::clock().sleep_for(2s, stop); ... });

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace engine::chat_bot {

class WorkerPool {
public:
    using Task = std::function<void(std::stop_token)>;

    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A task must not throw; one that does is logged and dropped.
    void post(Task task);

private:
    void work(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<Task> tasks_;
    std::vector<std::jthread> threads_;
};

}  // namespace engine::chat_bot
