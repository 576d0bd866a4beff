#pragma once
// A bot's running flag (BOT_RUNNING) and the lifecycle that drives it: the one
// the transport installed, or until then a switch that launches nothing.
//
//   auto& control = telegram_bot::control();
//   control.install_lifecycle(control.make_lifecycle([](std::uint64_t generation) { ... }));
//   control.lifecycle()->restart();

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/chat_bot/lifecycle.hpp"

namespace spdlog {
class logger;
}

namespace engine::chat_bot {

class BotControl {
public:
    BotControl(std::string log_prefix, std::shared_ptr<spdlog::logger> log);

    // BOT_RUNNING: the bot's loop should run.
    std::atomic<bool> running{false};

    // A switch on `running` with this bot's log texts; `launch` starts a loop
    // for the generation it is given.
    std::shared_ptr<SwitchLifecycle> make_lifecycle(SwitchLifecycle::Launch launch = {});
    std::shared_ptr<Lifecycle> lifecycle();
    // Replaces the earlier one.
    void install_lifecycle(std::shared_ptr<Lifecycle> lifecycle);
    const std::shared_ptr<spdlog::logger>& log() const { return log_; }

private:
    const std::string log_prefix_;
    const std::shared_ptr<spdlog::logger> log_;
    std::mutex mutex_;
    std::shared_ptr<Lifecycle> lifecycle_;
};

}  // namespace engine::chat_bot
