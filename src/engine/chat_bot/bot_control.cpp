/*
 * Keeps one bot's lifecycle behind a mutex and creates a launch-less switch on first request.
 * make_lifecycle builds switches bound to this control's running flag, log prefix and logger.
 */
#include "engine/chat_bot/bot_control.hpp"

namespace engine::chat_bot {

BotControl::BotControl(std::string log_prefix, std::shared_ptr<spdlog::logger> log)
    : log_prefix_(std::move(log_prefix)), log_(std::move(log)) {}

std::shared_ptr<SwitchLifecycle> BotControl::make_lifecycle(SwitchLifecycle::Launch launch) {
    return std::make_shared<SwitchLifecycle>(running, log_prefix_, log_, std::move(launch));
}

std::shared_ptr<Lifecycle> BotControl::lifecycle() {
    std::lock_guard lock(mutex_);
    // The first caller creates the switch and later callers share it; pointers handed out earlier
    // keep the old one after install_lifecycle.
    if (!lifecycle_) lifecycle_ = make_lifecycle();
    return lifecycle_;
}

void BotControl::install_lifecycle(std::shared_ptr<Lifecycle> lifecycle) {
    std::lock_guard lock(mutex_);
    lifecycle_ = std::move(lifecycle);
}

}  // namespace engine::chat_bot
