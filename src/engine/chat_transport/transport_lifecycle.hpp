#pragma once
// Start, stop and restart of one chat bot's transport, shared by both bots.
//
// `running` is the bot's process-wide running flag. A start that finds it set
// does nothing; otherwise the loop runs as a new generation of `BotLoop`, which
// ends any older loop first. The listener for the engine's clarification
// questions is registered once per application handle, however often the bot
// restarts, so each question is posted once.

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
#include "engine/chat_transport/bot_loop.hpp"

namespace engine::chat_transport {

struct TransportTexts {
    std::string already_running;  // Info
    std::string starting;         // Info
    std::string nobody_allowed;   // Warn, when the allowed list admits nobody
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
    // Receives each "clarification_required" payload.
    std::function<void(const nlohmann::json& payload)> on_clarification;
};

class TransportLifecycle {
public:
    explicit TransportLifecycle(TransportParts parts);
    ~TransportLifecycle();
    TransportLifecycle(const TransportLifecycle&) = delete;
    TransportLifecycle& operator=(const TransportLifecycle&) = delete;

    // Returns at once.
    void start(const std::shared_ptr<core::AppHandle>& app);
    // Clears the running flag and ends the loop; a pending request or read ends at once.
    void stop();
    // Stops now and starts again after the restart pause; returns at once.
    void restart(const std::shared_ptr<core::AppHandle>& app);
    // Increases with every start, restart and stop.
    std::uint64_t generation() const;

private:
    // Claims the running flag; false (with its log line) when the bot already runs.
    bool claim();
    void listen(const std::shared_ptr<core::AppHandle>& app);

    TransportParts parts_;
    std::mutex listener_mutex_;
    std::weak_ptr<core::AppHandle> listened_app_;
    core::AppHandle::ListenerId listener_id_ = 0;
    BotLoop loop_;  // last: its thread ends before the members it uses
};

}  // namespace engine::chat_transport
