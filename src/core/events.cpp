/*
 * Implements the event bus. Listeners live in a mutex-guarded vector, each under an increasing id.
 * emit copies the matching handlers under the lock and calls them after releasing it, so a handler
 * can listen, unlisten or emit without deadlock. listen wraps a payload-only handler into the
 * shared two-argument form.
 */
#include "core/events.hpp"

#include <mutex>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/typed_secrets.hpp"

namespace core {

using AnyHandler = std::function<void(const std::string&, const nlohmann::json&)>;

struct AppHandle::Impl {
    struct Listener {
        ListenerId id;
        std::string event;  // empty: every event
        AnyHandler handler;
    };
    mutable std::mutex mutex;
    std::vector<Listener> listeners;
    // Ids start at 1 and only grow, so none is handed out twice; unlisten with an unknown id
    // changes nothing.
    ListenerId next_id = 1;

    ListenerId add(std::string event, AnyHandler handler) {
        std::lock_guard lock(mutex);
        listeners.push_back({next_id, std::move(event), std::move(handler)});
        return next_id++;
    }
};

AppHandle::AppHandle() : impl_(std::make_unique<Impl>()) {}
AppHandle::~AppHandle() = default;

void AppHandle::emit(const std::string& event, const nlohmann::json& payload) const {
    std::vector<AnyHandler> targets;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& l : impl_->listeners)
            if (l.event.empty() || l.event == event) targets.push_back(l.handler);
    }
    // Without typed secrets, the payload goes out as is, with no copy.
    if (!typed_secrets::any()) {
        for (const auto& handler : targets) handler(event, payload);
        return;
    }
    // No listener (the page, the paired client) gets a typed secret.
    nlohmann::json shown = payload;
    // Only a copy is masked, so the caller's payload stays unchanged, and every target receives
    // the same masked copy.
    typed_secrets::mask_strings(shown);
    for (const auto& handler : targets) handler(event, shown);
}

AppHandle::ListenerId AppHandle::listen(const std::string& event, Handler handler) {
    return impl_->add(event, [h = std::move(handler)](const std::string&, const nlohmann::json& p) { h(p); });
}

AppHandle::ListenerId AppHandle::listen_any(
    std::function<void(const std::string& event, const nlohmann::json& payload)> handler) {
    return impl_->add("", std::move(handler));
}

void AppHandle::unlisten(ListenerId id) {
    std::lock_guard lock(impl_->mutex);
    // A handler removed while an emit is running may still be called once, from that emit's copied
    // list.
    std::erase_if(impl_->listeners, [id](const auto& l) { return l.id == id; });
}

}  // namespace core
