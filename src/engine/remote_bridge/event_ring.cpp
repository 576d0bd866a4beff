/*
 * One mutex guards Shared, which holds the texts, their sequence numbers and the wake callbacks.
 * The ring and each Subscription both own Shared, so a subscription stays usable after the ring is
 * gone. Sequence number first + i names texts[i], and a cursor is such a number.
 */
#include "engine/remote_bridge/event_ring.hpp"

#include <algorithm>

namespace engine::remote_bridge {

// A zero capacity is raised to one.
EventRing::EventRing(std::size_t capacity) : shared_(std::make_shared<Shared>(std::max<std::size_t>(capacity, 1))) {}

void EventRing::publish(std::string text) {
    std::vector<std::shared_ptr<const Wake>> to_wake;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->texts.push_back(std::move(text));
        if (shared_->texts.size() > shared_->capacity) {
            shared_->texts.pop_front();
            ++shared_->first;
        }
        // Wakes are copied out under the lock and called after it is released, so a wake may call
        // next() without deadlocking. A wake copied here can still run once after its Subscription
        // is destroyed.
        for (const auto& [id, wake] : shared_->wakes) to_wake.push_back(wake);
    }
    for (const auto& wake : to_wake)
        if (*wake) (*wake)();
}

std::unique_ptr<EventRing::Subscription> EventRing::subscribe(Wake wake) {
    std::lock_guard lock(shared_->mutex);
    const std::uint64_t id = shared_->next_subscriber++;
    shared_->wakes.emplace_back(id, std::make_shared<const Wake>(std::move(wake)));
    // One past the newest text, so texts published earlier are never read.
    const std::uint64_t cursor = shared_->first + shared_->texts.size();
    return std::unique_ptr<Subscription>(new Subscription(shared_, cursor, id));
}

EventRing::Subscription::Subscription(std::shared_ptr<Shared> shared, std::uint64_t cursor, std::uint64_t id)
    : shared_(std::move(shared)), cursor_(cursor), id_(id) {}

EventRing::Subscription::~Subscription() {
    std::lock_guard lock(shared_->mutex);
    std::erase_if(shared_->wakes, [&](const auto& entry) { return entry.first == id_; });
}

std::optional<std::string> EventRing::Subscription::next() {
    std::lock_guard lock(shared_->mutex);
    // Fallen behind: what was lost is skipped silently.
    cursor_ = std::max(cursor_, shared_->first);
    // With capacity 256 and first at 300, a cursor of 10 jumps to 300 before this test.
    if (cursor_ >= shared_->first + shared_->texts.size()) return std::nullopt;
    return shared_->texts[cursor_++ - shared_->first];
}

}  // namespace engine::remote_bridge
