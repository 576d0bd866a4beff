#include "engine/discord_bot/message_create.hpp"

#include <algorithm>

namespace engine::discord_bot {

std::optional<MessageRefusal> refusal_of(const DiscordMessage& message) {
    if (message.author.bot.value_or(false)) return MessageRefusal::FromBot;
    if (message.content.empty()) return MessageRefusal::EmptyContent;
    // The channel id goes into a URL path when the bot answers.
    const auto& id = message.channel_id;
    if (id.empty() || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; }))
        return MessageRefusal::MalformedChannel;
    return std::nullopt;
}

}  // namespace engine::discord_bot
