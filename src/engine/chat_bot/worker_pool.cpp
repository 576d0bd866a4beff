/*
 * Runs posted tasks on a fixed set of threads. post appends to a deque under the mutex and wakes
 * one thread. Each thread's work loop takes the front task and runs it outside the lock, passing
 * its own stop token.
 */
#include "engine/chat_bot/worker_pool.hpp"

#include <exception>

#include "core/log.hpp"

namespace engine::chat_bot {

WorkerPool::WorkerPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this](std::stop_token stop) { work(stop); });
}

WorkerPool::~WorkerPool() {
    for (auto& thread : threads_) thread.request_stop();
    ready_.notify_all();
    threads_.clear();  // joins
}

void WorkerPool::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::work(std::stop_token stop) {
    while (true) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            // The wait returns false only when a stop is requested while the queue is empty; with
            // tasks left it keeps taking them, each given the already stopped token.
            if (!ready_.wait(lock, stop, [&] { return !tasks_.empty(); })) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task(stop);
        } catch (const std::exception& error) {
            core::logger_for("Vestrel::engine::chat_bot")->error("A bot task failed: {}", error.what());
        } catch (...) {
            core::logger_for("Vestrel::engine::chat_bot")->error("A bot task failed");
        }
    }
}

}  // namespace engine::chat_bot
