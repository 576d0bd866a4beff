#pragma once
// The fan-out of bridge events: the last 256 texts in a ring, read by each
// subscriber through a cursor of its own. Publishing never waits for a reader;
// a subscriber that falls more than the ring's length behind skips to the
// oldest text still kept.
//
//   auto sub = ring.subscribe([&] { wake_the_writer(); });
//   ring.publish(text);              // any thread
//   while (auto next = sub->next()) send(*next);

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine::remote_bridge {

class EventRing {
    struct Shared;

public:
    // Called after each publish, on the publishing thread, outside every lock.
    using Wake = std::function<void()>;

    class Subscription {
    public:
        ~Subscription();
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        // The next text sent after subscribing, in send order; none when caught up.
        std::optional<std::string> next();

    private:
        friend class EventRing;
        Subscription(std::shared_ptr<Shared> shared, std::uint64_t cursor, std::uint64_t id);

        std::shared_ptr<Shared> shared_;
        std::uint64_t cursor_;
        std::uint64_t id_;
    };

    explicit EventRing(std::size_t capacity = 256);

    void publish(std::string text);
    // Sees only texts published from now on.
    std::unique_ptr<Subscription> subscribe(Wake wake = {});

private:
    struct Shared {
        explicit Shared(std::size_t capacity) : capacity(capacity) {}
        const std::size_t capacity;
        std::mutex mutex;
        std::deque<std::string> texts;
        std::uint64_t first = 0;  // sequence number of texts.front()
        std::uint64_t next_subscriber = 0;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const Wake>>> wakes;
    };

    std::shared_ptr<Shared> shared_;
};

}  // namespace engine::remote_bridge
