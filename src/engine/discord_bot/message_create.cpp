/*
 * Decides whether a received Discord message is refused before it reaches the chat core, and gives
 * one reason when it is.
 */
#include "engine/discord_bot/message_create.hpp"

namespace engine::discord_bot {

std::optional<MessageRefusal> refusal_of(const DiscordMessage& message) {
    // The checks run in a fixed order, so a bot's empty message reports FromBot. An author with no
    // bot flag counts as a person.
    if (message.author.bot.value_or(false)) return MessageRefusal::FromBot;
    if (message.content.empty()) return MessageRefusal::EmptyContent;
    if (!is_channel_id(message.channel_id)) return MessageRefusal::MalformedChannel;
    return std::nullopt;
}

}  // namespace engine::discord_bot
