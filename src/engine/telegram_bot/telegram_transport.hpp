#pragma once
// The Telegram bot's transport: long polling on a thread of its own, installed
// as the bot's lifecycle. Every message goes to the chat core's intake; the
// engine's clarification questions go to the chat whose run asks them.

#include <memory>
#include <string>

#include "core/result.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "engine/chat_transport/transport_lifecycle.hpp"
#include "engine/telegram_bot/poll_loop.hpp"
#include "engine/telegram_bot/poll_timings.hpp"

namespace engine::telegram_bot {

struct TelegramTransportOptions {
    PollTimings timings;
    std::string api_base;
    // Where the next update id is kept; shared by every loop of the transport.
    std::shared_ptr<PollOffset> offset = std::make_shared<PollOffset>();
};

std::shared_ptr<chat_transport::TransportLifecycle> make_telegram_transport(const chat_bot::BotApp& app,
                                                                            TelegramTransportOptions options);

// Installs the transport as the bot's lifecycle (once per process) and starts
// the bot, with or without a token. Returns at once.
void start_telegram_bot(const chat_bot::BotApp& app);

}  // namespace engine::telegram_bot
