/*
 * Runs submitted tasks on a fixed pool of worker threads, started in submission order. One mutex
 * and condition variable guard the queue, the busy count and the stop flag, and each change
 * notifies all waiters. drain waits until the queue is empty and no task is running; the
 * destructor drains, then sets the stop flag and joins the workers.
 */
#include "support/thread_queue.hpp"

#include "core/platform_error.hpp"

namespace ostrevan::testing {

ThreadQueue::ThreadQueue(int workers) {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { run(); });
}

ThreadQueue::~ThreadQueue() {
    drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void ThreadQueue::submit(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // While refusing, submit throws a PlatformError instead of queuing the task.
        if (refusing_) throw PlatformError{static_cast<std::int32_t>(0x8007000E), u"Not enough memory resources"};
        work_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void ThreadQueue::refuseWork(bool refuse) {
    std::lock_guard lock(mutex_);
    refusing_ = refuse;
}

void ThreadQueue::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return work_.empty() && busy_ == 0; });
}

void ThreadQueue::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        // The wait also ends on stopping_, and a worker exits only once the queue is empty, so no
        // queued task is dropped.
        if (work_.empty()) return;
        auto work = std::move(work_.front());
        work_.pop_front();
        ++busy_;
        lock.unlock();
        work();
        // The task and its captures are destroyed before busy_ drops, so drain cannot return while
        // they are still alive.
        work = nullptr;
        lock.lock();
        --busy_;
        changed_.notify_all();
    }
}

}  // namespace ostrevan::testing
