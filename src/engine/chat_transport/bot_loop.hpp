#pragma once
// The one transport loop of a chat bot, on a thread of its own so that a long
// poll or a gateway session never holds a thread of the shared runtime pool.
//
// Every start makes a new generation: the loop of the previous one is asked to
// end (its stop token fires, which aborts a pending request or read at once) and
// the new loop begins only after the old thread has ended, so two loops of one
// bot never overlap.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace engine::chat_transport {

class BotLoop {
public:
    // The loop itself: returns when its work is done or `stop` is requested.
    using Body = std::function<void(std::stop_token stop)>;

    BotLoop() = default;
    // Ends the running loop and waits for its thread.
    ~BotLoop();
    BotLoop(const BotLoop&) = delete;
    BotLoop& operator=(const BotLoop&) = delete;

    // Ends the current generation and runs `body` as the next one, after
    // `pause` (a stop during the pause cancels it). Returns at once.
    void launch(Body body, std::chrono::milliseconds pause = {});
    // Ends the current generation.
    void stop();
    // Increases with every launch and stop.
    std::uint64_t generation() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::stop_source current_;
    std::thread thread_;
    bool closing_ = false;
};

}  // namespace engine::chat_transport
