#pragma once
// One queue per chat and one worker per queue: the messages of a chat are
// handled one at a time in arrival order, different chats side by side on the
// bot's own worker pool. The worker sets the chat's busy flag around each
// message; a handler that throws is logged, the flag is cleared and the worker
// goes on with the next message.

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <spdlog/logger.h>

#include "engine/chat_bot/worker_pool.hpp"

namespace engine::chat_bot {

template <class Key, class Item>
class ChatQueues {
public:
    using Handler = std::function<void(const Item&)>;
    using BusyFlag = std::function<void(const Key&, bool)>;

    // The sending end of one chat's queue; it stays open for the life of the queues.
    class Sender {
    public:
        void send(Item item) const { owner_->push(chat_, std::move(item)); }

    private:
        friend class ChatQueues;
        Sender(ChatQueues* owner, Key chat) : owner_(owner), chat_(std::move(chat)) {}
        ChatQueues* owner_;
        Key chat_;
    };

    ChatQueues(Handler handle, BusyFlag set_busy, std::shared_ptr<spdlog::logger> log, std::size_t threads)
        : handle_(std::move(handle)), set_busy_(std::move(set_busy)), log_(std::move(log)), pool_(threads) {}

    Sender get_or_create(const Key& chat) {
        std::lock_guard lock(mutex_);
        queues_.try_emplace(chat);
        return Sender(this, chat);
    }

private:
    struct Queue {
        std::deque<Item> items;
        bool draining = false;  // a task for this chat is posted or running
    };

    void push(const Key& chat, Item item) {
        {
            std::lock_guard lock(mutex_);
            auto& queue = queues_[chat];
            queue.items.push_back(std::move(item));
            if (queue.draining) return;
            queue.draining = true;
        }
        post_next(chat);
    }

    void post_next(Key chat) {
        pool_.post([this, chat = std::move(chat)](std::stop_token) { handle_one(chat); });
    }

    // Handles the oldest item, then hands the chat back to the pool, so a chat
    // with many messages never starves the others.
    void handle_one(const Key& chat) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            auto& queue = queues_[chat];
            item = std::move(queue.items.front());
            queue.items.pop_front();
        }
        set_busy_(chat, true);
        try {
            handle_(item);
        } catch (const std::exception& error) {
            log_->error("Chat message handling failed: {}", error.what());
        } catch (...) {
            log_->error("Chat message handling failed");
        }
        set_busy_(chat, false);
        {
            std::lock_guard lock(mutex_);
            auto& queue = queues_[chat];
            if (queue.items.empty()) {
                queue.draining = false;
                return;
            }
        }
        post_next(chat);
    }

    Handler handle_;
    BusyFlag set_busy_;
    std::shared_ptr<spdlog::logger> log_;
    std::mutex mutex_;
    std::map<Key, Queue> queues_;
    // Last: its threads are joined before the queues they use are gone.
    WorkerPool pool_;
};

}  // namespace engine::chat_bot
