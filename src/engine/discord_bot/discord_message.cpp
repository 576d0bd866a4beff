/*
 * Reads MESSAGE_CREATE data into DiscordMessage and checks channel ids. Fields are read one at a
 * time through required and optional, and reading stops at the first failure, so a single bad
 * field makes the whole message unreadable.
 */
#include "engine/discord_bot/discord_message.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/chat_bot/wire_json.hpp"
#include "entity/json_fields.hpp"

namespace engine::discord_bot {

// Only ASCII digits pass; an empty id fails.
bool is_channel_id(std::string_view id) {
    return !id.empty() && std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
}

using chat_bot::require_object;
using entity::json_fields::optional;
using entity::json_fields::required;

core::Result<DiscordUser> discord_user_from_json(const nlohmann::json& value) {
    TRY_VOID(require_object(value));
    return DiscordUser{.id = TRY(required<std::string>(value, "id")),
                       .username = TRY(required<std::string>(value, "username")),
                       .bot = TRY(optional<bool>(value, "bot"))};
}

// The author is read as a nested object, so a missing or malformed author fails the whole message.
core::Result<DiscordMessage> discord_message_from_json(const nlohmann::json& value) {
    TRY_VOID(require_object(value));
    return DiscordMessage{.id = TRY(required<std::string>(value, "id")),
                          .channel_id = TRY(required<std::string>(value, "channel_id")),
                          .content = TRY(required<std::string>(value, "content")),
                          .author = TRY(discord_user_from_json(TRY(required<nlohmann::json>(value, "author"))))};
}

}  // namespace engine::discord_bot
