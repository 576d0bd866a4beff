#pragma once
// One chat bot's process-wide state, for a profile that names its chat key,
// message record, texts and send operation (telegram_bot/profile.hpp,
// discord_bot/profile.hpp): the running flag and lifecycle, the chat state, the per-chat queues and the small pools that carry its waits and
// notices. Created on first use and kept until the process ends.

#include <cstddef>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "core/log.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "engine/chat_bot/bot_state.hpp"
#include "engine/chat_bot/chat_queues.hpp"
#include "engine/chat_bot/bot_control.hpp"
#include "engine/chat_bot/worker_pool.hpp"

namespace engine::chat_bot {

// A message as it waits in its chat's queue, with the token it came under.
template <class Message>
struct QueuedMessage {
    BotApp app;
    std::string token;
    Message message;
};

template <class Profile>
void process_message(const QueuedMessage<typename Profile::Message>& item);

template <class Profile>
class Bot {
public:
    using Key = typename Profile::Key;
    using Message = typename Profile::Message;
    using Item = QueuedMessage<Message>;

    // Workers that may wait on model calls and whole runs at once.
    static constexpr std::size_t kWorkerThreads = 4;
    // Busy notices and questions, so a slow send delays neither the transport nor a run.
    static constexpr std::size_t kNoticeThreads = 2;

    static Bot& instance() {
        // Never destroyed: a worker may still wait on a run when the process ends.
        static Bot* bot = new Bot();
        return *bot;
    }

    const std::shared_ptr<spdlog::logger> log = core::logger_for(std::string(Profile::kLogTarget));
    BotControl control{std::string(Profile::kLogPrefix), log};
    BotState<Key> state;
    ChatQueues<Key, Item> queues{[](const Item& item) { process_message<Profile>(item); },
                                 [this](const Key& chat, bool busy) { state.set_busy(chat, busy); }, log,
                                 kWorkerThreads};
    WorkerPool notices{kNoticeThreads};

private:
    Bot() = default;
};

}  // namespace engine::chat_bot
