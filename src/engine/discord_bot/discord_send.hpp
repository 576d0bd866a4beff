#pragma once
// Sending to a Discord channel: one create-message call per reply, and the
// removal of a leading mention of the bot. The base address comes from
// VESTREL_DISCORD_URL; the token travels in the Authorization header only.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/chat_bot/send_message.hpp"

namespace engine::discord_bot {

inline constexpr std::size_t kLongestText = 1900;

// VESTREL_DISCORD_URL, or the public API host.
core::Result<std::string> discord_api_base();

// POST {base}/api/v10/channels/{channel id}/messages with {"content"} and
// "Authorization: Bot {token}"; the text cut to 1900 bytes at a character
// boundary. A channel id that is not all digits is refused unsent. A status
// other than 2xx is logged (Warn, with the first 200 bytes of the body) and
// fails, as a failed request does, with "sendMessage failed: {error}".
core::Result<void> discord_send(const std::string& token, const std::string& channel_id, std::string_view text,
                                const chat_bot::SendOptions& options = {});

// The text trimmed; when it starts with "<@" and holds a ">", what follows the
// first ">" with its leading white space removed.
std::string strip_bot_mention(std::string_view text);

}  // namespace engine::discord_bot
