#pragma once
// An incoming Discord message (the data of a MESSAGE_CREATE event) as it
// travels from the gateway through the channel's queue to the message handling.
// Unknown fields are ignored; a record lacking a required field is unreadable.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace engine::discord_bot {

struct DiscordUser {
    std::string id;  // the sender, checked against the allowed users
    std::string username;  // for log lines only
    std::optional<bool> bot;  // true for bot accounts

    bool operator==(const DiscordUser&) const = default;
};

struct DiscordMessage {
    std::string id;
    std::string channel_id;  // the chat key
    std::string content;
    DiscordUser author;

    bool operator==(const DiscordMessage&) const = default;
};

// Channel ids are digits only; they go into URL paths.
bool is_channel_id(std::string_view id);

// Errors name the field ("missing field `channel_id`").
core::Result<DiscordUser> discord_user_from_json(const nlohmann::json& value);
core::Result<DiscordMessage> discord_message_from_json(const nlohmann::json& value);

}  // namespace engine::discord_bot
