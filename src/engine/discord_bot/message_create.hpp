#pragma once
// Which messages of MESSAGE_CREATE events reach the chat core.

#include <optional>

#include "engine/discord_bot/discord_message.hpp"

namespace engine::discord_bot {

// Why a readable message is not handed on; none when it is.
enum class MessageRefusal { FromBot, EmptyContent, MalformedChannel };
std::optional<MessageRefusal> refusal_of(const DiscordMessage& message);

}  // namespace engine::discord_bot
