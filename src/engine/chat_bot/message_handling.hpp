#pragma once
// The handling of one queued chat message, in the chat's worker.

#include "engine/chat_bot/bot.hpp"

namespace engine::chat_bot {

template <class Profile>
void process_message(const QueuedMessage<typename Profile::Message>&) {}

}  // namespace engine::chat_bot
