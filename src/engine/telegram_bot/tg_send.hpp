#pragma once
// Sending to a Telegram chat: one sendMessage call per reply, and the markdown
// clean-up of completion messages. The base address comes from
// VESTREL_TELEGRAM_URL; the token stands in the URL path (the API's format), so
// errors carry curl's text and never the URL.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/chat_bot/send_message.hpp"

namespace engine::telegram_bot {

inline constexpr std::size_t kLongestText = 4000;

// VESTREL_TELEGRAM_URL, or the public API host.
core::Result<std::string> telegram_api_base();

// POST {base}/bot{token}/sendMessage with {"chat_id", "text"}; the text cut to
// 4000 bytes at a character boundary. Fails with "sendMessage failed: {error}".
core::Result<void> tg_send(const std::string& token, std::int64_t chat_id, std::string_view text,
                           const chat_bot::SendOptions& options = {});

// Markdown made readable as plain text: heading marks, "**", "__" and
// back-ticks removed, "[label](target)" written "label (target)", trailing
// white space dropped.
std::string strip_markdown(std::string_view text);

}  // namespace engine::telegram_bot
