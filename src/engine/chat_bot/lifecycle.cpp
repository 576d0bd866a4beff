/*
 * Switches a bot on and off with an atomic exchange on the shared running flag. A generation
 * counter advances on every start, stop and restart, so a loop launched earlier can see that it is
 * retired.
 */
#include "engine/chat_bot/lifecycle.hpp"

#include "core/clock.hpp"
#include "core/log.hpp"

namespace engine::chat_bot {

SwitchLifecycle::SwitchLifecycle(std::atomic<bool>& running_flag, std::string log_prefix,
                                 std::shared_ptr<spdlog::logger> log, Launch launch)
    : running_(running_flag), log_prefix_(std::move(log_prefix)), log_(std::move(log)), launch_(std::move(launch)) {}

SwitchLifecycle::~SwitchLifecycle() = default;

void SwitchLifecycle::start() {
    // Of two concurrent starts only the one that turns the flag from false to true launches; the
    // other only logs.
    if (running_.exchange(true)) {
        log_->info("{} Already running — skipping duplicate start", log_prefix_);
        return;
    }
    const auto generation = ++generation_;
    if (launch_) launch_(generation);
}

void SwitchLifecycle::stop() {
    running_.store(false);
    ++generation_;
}

void SwitchLifecycle::restart() {
    // The pause sleeps on the single pauses_ thread. When sleep_for returns false, the bot is left
    // as it was.
    pauses_.post([this](std::stop_token cancel) {
        if (!core::clock().sleep_for(kRestartPause, cancel)) return;
        // Clearing the flag first lets start() win its exchange and launch again; the extra
        // increment retires the old loop before the new generation is taken.
        running_.store(false);
        ++generation_;
        start();
    });
}

bool SwitchLifecycle::running() const { return running_.load(); }

std::uint64_t SwitchLifecycle::generation() const { return generation_.load(); }

}  // namespace engine::chat_bot
