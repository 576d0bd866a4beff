/*
 * Reads the members of a Telegram message the bot uses out of parsed JSON. Each reader stops
 * through TRY at the first member that is missing or has the wrong type.
 */
#include "engine/telegram_bot/tg_message.hpp"

#include <nlohmann/json.hpp>

#include "engine/chat_bot/wire_json.hpp"
#include "entity/json_fields.hpp"

namespace engine::telegram_bot {

using chat_bot::require_object;
using entity::json_fields::optional;
using entity::json_fields::required;

core::Result<TgChat> tg_chat_from_json(const nlohmann::json& value) {
    TRY_VOID(require_object(value));
    return TgChat{.id = TRY(required<std::int64_t>(value, "id"))};
}

core::Result<TgUser> tg_user_from_json(const nlohmann::json& value) {
    TRY_VOID(require_object(value));
    return TgUser{.id = TRY(required<std::int64_t>(value, "id"))};
}

core::Result<TgMessage> tg_message_from_json(const nlohmann::json& value) {
    TRY_VOID(require_object(value));
    TgMessage message;
    message.chat = TRY(tg_chat_from_json(TRY(required<nlohmann::json>(value, "chat"))));
    // A `from` that is present must read as a user; a bad one fails the whole message instead of
    // being dropped.
    if (auto from = TRY(optional<nlohmann::json>(value, "from"))) message.from = TRY(tg_user_from_json(*from));
    message.text = TRY(optional<std::string>(value, "text"));
    return message;
}

}  // namespace engine::telegram_bot
