#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "core/system.hpp"

namespace ostrevan::doubles {

// Delivers the completions of scripted operations on the work queue, or holds them
// until released, so a test can act while an operation is still in flight.
class CompletionGate {
public:
    explicit CompletionGate(WorkQueue& queue);

    void deliver(std::function<void()> completion);
    void hold();
    // Queues every held completion, in the order they came, and stops holding.
    void release();

private:
    WorkQueue& queue_;
    std::mutex mutex_;
    bool holding_ = false;
    std::vector<std::function<void()>> held_;
};

}  // namespace ostrevan::doubles
