#include "engine/chat_transport/transport_lifecycle.hpp"

#include <nlohmann/json.hpp>

namespace engine::chat_transport {

TransportLifecycle::TransportLifecycle(TransportParts parts) : parts_(std::move(parts)) {}

TransportLifecycle::~TransportLifecycle() {
    std::lock_guard lock(listener_mutex_);
    if (auto app = listened_app_.lock()) app->unlisten(listener_id_);
}

bool TransportLifecycle::claim() {
    if (parts_.running->exchange(true)) {
        parts_.log->info(parts_.texts.already_running);
        return false;
    }
    parts_.log->info(parts_.texts.starting);
    if (parts_.admits_nobody && parts_.admits_nobody()) parts_.log->warn(parts_.texts.nobody_allowed);
    return true;
}

void TransportLifecycle::listen(const std::shared_ptr<core::AppHandle>& app) {
    if (!app || !parts_.on_clarification) return;
    std::lock_guard lock(listener_mutex_);
    auto current = listened_app_.lock();
    if (current == app) return;
    if (current) current->unlisten(listener_id_);
    listener_id_ = app->listen("clarification_required", parts_.on_clarification);
    listened_app_ = app;
}

void TransportLifecycle::start(const std::shared_ptr<core::AppHandle>& app) {
    if (!claim()) return;
    listen(app);
    loop_.launch(parts_.loop);
}

void TransportLifecycle::stop() {
    parts_.running->store(false);
    loop_.stop();
}

void TransportLifecycle::restart(const std::shared_ptr<core::AppHandle>& app) {
    parts_.running->store(false);
    listen(app);
    loop_.launch(
        [this](std::stop_token stop) {
            if (claim()) parts_.loop(std::move(stop));
        },
        parts_.restart_pause);
}

std::uint64_t TransportLifecycle::generation() const { return loop_.generation(); }

}  // namespace engine::chat_transport
