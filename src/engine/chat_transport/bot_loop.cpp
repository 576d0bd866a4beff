/*
 * Keeps one thread per generation, and each new thread first joins the one before it. So only the
 * newest thread is stored, and joining it waits for the whole chain.
 */
#include "engine/chat_transport/bot_loop.hpp"

#include "core/clock.hpp"

namespace engine::chat_transport {

BotLoop::~BotLoop() {
    std::thread last;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        current_.request_stop();
        // The thread is taken out under the lock and joined after it, so an ending body can still
        // call stop or generation; closing_ keeps a later launch from adding a thread that nobody
        // joins.
        last = std::move(thread_);
    }
    if (last.joinable()) last.join();
}

void BotLoop::launch(Body body, std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    ++generation_;
    current_.request_stop();
    current_ = std::stop_source();
    thread_ = std::thread([previous = std::move(thread_), stop = current_.get_token(), body = std::move(body),
                           pause]() mutable {
        if (previous.joinable()) previous.join();
        if (pause.count() > 0 && !core::clock().sleep_for(pause, stop)) return;
        if (!stop.stop_requested()) body(stop);
    });
}

void BotLoop::stop() {
    std::lock_guard lock(mutex_);
    ++generation_;
    current_.request_stop();
}

std::uint64_t BotLoop::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

}  // namespace engine::chat_transport
