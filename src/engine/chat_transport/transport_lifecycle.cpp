/*
 * Drives one bot transport through BotLoop generations around a shared running flag. claim sets
 * the flag and logs, listen_once registers the clarification listener a single time, and run_loop
 * runs the body and clears the flag if it throws. start claims on the caller's thread. restart
 * claims inside the new generation, after the old loop has ended and the pause has passed.
 */
#include "engine/chat_transport/transport_lifecycle.hpp"

#include <nlohmann/json.hpp>

namespace engine::chat_transport {

TransportLifecycle::TransportLifecycle(TransportParts parts) : parts_(std::move(parts)) {}

TransportLifecycle::~TransportLifecycle() {
    loop_.stop();
    if (listener_id_ != 0) parts_.events->unlisten(listener_id_);
}

bool TransportLifecycle::claim() {
    // exchange returns the former value, so of two racing starts only one sees false and goes on.
    if (parts_.running->exchange(true)) {
        parts_.log->info(parts_.texts.already_running);
        return false;
    }
    parts_.log->info(parts_.texts.starting);
    if (parts_.admits_nobody && parts_.admits_nobody()) parts_.log->warn(parts_.texts.nobody_allowed);
    return true;
}

void TransportLifecycle::listen_once() {
    if (!parts_.events || !parts_.on_clarification) return;
    std::call_once(listening_, [this] {
        listener_id_ = parts_.events->listen("clarification_required", parts_.on_clarification);
    });
}

void TransportLifecycle::run_loop(std::stop_token stop) {
    try {
        parts_.loop(std::move(stop));
    } catch (const std::exception& e) {
        // Nothing may leave the loop's thread; the bot stops until started again.
        parts_.running->store(false);
        parts_.log->error("{} {}", parts_.texts.loop_failed, e.what());
    }
}

void TransportLifecycle::start() {
    if (!claim()) return;
    listen_once();
    loop_.launch([this](std::stop_token stop) { run_loop(std::move(stop)); });
}

void TransportLifecycle::stop() {
    parts_.running->store(false);
    loop_.stop();
}

void TransportLifecycle::restart() {
    // The flag is cleared first so the old loop, which ends when it is cleared, winds down, and
    // the claim in the new generation finds it free.
    parts_.running->store(false);
    listen_once();
    loop_.launch(
        [this](std::stop_token stop) {
            if (claim()) run_loop(std::move(stop));
        },
        parts_.restart_pause);
}

bool TransportLifecycle::running() const { return parts_.running->load(); }

std::uint64_t TransportLifecycle::generation() const { return loop_.generation(); }

}  // namespace engine::chat_transport
