#pragma once
// Start, stop and restart of one chat bot's transport, shared by both bots and
// installed as the bot's lifecycle.
//
// `running` is the bot's process-wide running flag. A start that finds it set
// only logs; otherwise the loop runs as a new generation of `BotLoop`, which
// ends any older loop first, so two loops of one bot never run. The
// "clarification_required" listener is registered at the first start and stays
// until the lifecycle is gone, however often the bot restarts: each question is
// posted once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>
#include <spdlog/logger.h>

#include "core/events.hpp"
#include "engine/chat_bot/lifecycle.hpp"
#include "engine/chat_transport/bot_loop.hpp"

namespace engine::chat_transport {

struct TransportTexts {
    std::string already_running;  // Info
    std::string starting;         // Info
    std::string nobody_allowed;   // Warn, when the allowed list admits nobody
    std::string loop_failed;      // Error, before the exception's text
};

struct TransportParts {
    std::atomic<bool>* running = nullptr;
    std::shared_ptr<spdlog::logger> log;
    TransportTexts texts;
    std::chrono::milliseconds restart_pause{2'000};
    // The loop; it ends when its stop token fires or `running` is cleared.
    BotLoop::Body loop;
    // Whether the allowed-senders setting admits nobody (checked at each start).
    std::function<bool()> admits_nobody;
    std::shared_ptr<core::AppHandle> events;
    // Receives each "clarification_required" payload.
    std::function<void(const nlohmann::json& payload)> on_clarification;
};

class TransportLifecycle final : public chat_bot::Lifecycle {
public:
    explicit TransportLifecycle(TransportParts parts);
    // Ends the loop and removes the listener.
    ~TransportLifecycle() override;
    TransportLifecycle(const TransportLifecycle&) = delete;
    TransportLifecycle& operator=(const TransportLifecycle&) = delete;

    // Returns at once.
    void start() override;
    // Clears the running flag and ends the loop; a pending request or read ends at once.
    void stop() override;
    // Stops now and starts again after the restart pause; returns at once.
    void restart() override;
    bool running() const override;
    std::uint64_t generation() const override;

private:
    // Claims the running flag; false (with its log line) when the bot already runs.
    bool claim();
    void listen_once();
    void run_loop(std::stop_token stop);

    TransportParts parts_;
    std::once_flag listening_;
    core::AppHandle::ListenerId listener_id_ = 0;
    BotLoop loop_;  // last: its thread ends before the members it uses
};

}  // namespace engine::chat_transport
