#pragma once
// The message of a MESSAGE_CREATE event, and which of them reach the chat core.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "engine/chat_transport/pending_seam.hpp"

namespace engine::discord_bot {

// `d` of the event; every field of the record is required except `bot`.
core::Result<DiscordMessage> read_discord_message(const nlohmann::json& d);

// Why a readable message is not handed on; none when it is.
enum class MessageRefusal { FromBot, EmptyContent, MalformedChannel };
std::optional<MessageRefusal> refusal_of(const DiscordMessage& message);

}  // namespace engine::discord_bot
