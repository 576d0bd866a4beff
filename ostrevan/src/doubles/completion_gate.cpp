/*
 * Each completion either goes straight to the work queue or waits in a held list, with one mutex
 * guarding both; hold() starts holding and release() queues the held ones in arrival order.
 */
#include "doubles/completion_gate.hpp"

namespace ostrevan::doubles {

CompletionGate::CompletionGate(WorkQueue& queue) : queue_(queue) {}

void CompletionGate::deliver(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        if (holding_) {
            held_.push_back(std::move(completion));
            return;
        }
    }
    // Submitted after the lock is released, so a queue that runs the completion at once can call
    // deliver again without blocking on the mutex.
    queue_.submit(std::move(completion));
}

void CompletionGate::hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void CompletionGate::release() {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        held.swap(held_);
    }
    for (auto& completion : held) queue_.submit(std::move(completion));
}

}  // namespace ostrevan::doubles
