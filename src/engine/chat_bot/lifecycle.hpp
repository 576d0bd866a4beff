#pragma once
// How a bot is started and stopped. The configuration commands drive it, each
// transport implements it and installs its implementation at start-up (until
// then a switch that launches nothing stands in). Every start and stop advances
// the generation, so a loop launched under an older generation knows at once
// that it is retired.
//
//   auto& control = telegram_bot::control();
//   control.install_lifecycle(control.make_lifecycle(
//       [](std::uint64_t generation) { spawn_poll_loop(generation); }));
//   if (lifecycle.generation() != mine) return;   // at the top of each turn

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/chat_bot/worker_pool.hpp"

namespace spdlog {
class logger;
}

namespace engine::chat_bot {

class Lifecycle {
public:
    virtual ~Lifecycle() = default;

    // Starts the bot unless it runs (then only logs).
    virtual void start() = 0;
    // Clears the running flag and retires the running loop.
    virtual void stop() = 0;
    // Returns at once; after the restart pause the bot is stopped and started again.
    virtual void restart() = 0;
    virtual bool running() const = 0;
    virtual std::uint64_t generation() const = 0;
};

// The running flag plus a generation, with the restart pause on the process
// clock. `launch` receives the generation of each start that found the bot
// stopped; it must return at once.
class SwitchLifecycle final : public Lifecycle {
public:
    using Launch = std::function<void(std::uint64_t generation)>;
    static constexpr std::chrono::seconds kRestartPause{2};

    SwitchLifecycle(std::atomic<bool>& running_flag, std::string log_prefix,
                    std::shared_ptr<spdlog::logger> log, Launch launch = {});
    ~SwitchLifecycle() override;

    void start() override;
    void stop() override;
    void restart() override;
    bool running() const override;
    std::uint64_t generation() const override;

private:
    std::atomic<bool>& running_;
    std::atomic<std::uint64_t> generation_{0};
    std::string log_prefix_;
    std::shared_ptr<spdlog::logger> log_;
    Launch launch_;
    // Carries the restart pauses, so no thread of the shared pool sleeps.
    WorkerPool pauses_{1};
};

}  // namespace engine::chat_bot
