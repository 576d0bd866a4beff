#pragma once
// An incoming Telegram message as it travels from the transport through the
// chat's queue to the message handling. Members not listed are ignored.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace engine::telegram_bot {

struct TgChat {
    std::int64_t id = 0;  // the chat key

    bool operator==(const TgChat&) const = default;
};

struct TgUser {
    std::int64_t id = 0;

    bool operator==(const TgUser&) const = default;
};

struct TgMessage {
    TgChat chat;
    std::optional<TgUser> from;  // none for channel posts
    std::optional<std::string> text;  // none for photos, stickers, ...

    bool operator==(const TgMessage&) const = default;
};

// "chat" with its "id" is required; "from" and "text" may be missing or null.
// Errors name the member ("missing field `chat`").
core::Result<TgChat> tg_chat_from_json(const nlohmann::json& value);
core::Result<TgUser> tg_user_from_json(const nlohmann::json& value);
core::Result<TgMessage> tg_message_from_json(const nlohmann::json& value);

}  // namespace engine::telegram_bot
