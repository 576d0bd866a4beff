#pragma once
// Stand-in for the chat core's records until its seam lands.

#include <cstdint>
#include <optional>
#include <string>

namespace engine::telegram_bot {
struct TgChat { std::int64_t id = 0; };
struct TgUser { std::int64_t id = 0; };
struct TgMessage {
    TgChat chat;
    std::optional<TgUser> from;
    std::optional<std::string> text;
};
}  // namespace engine::telegram_bot

namespace engine::discord_bot {
struct DiscordUser {
    std::string id;
    std::string username;
    std::optional<bool> bot;
};
struct DiscordMessage {
    std::string id;
    std::string channel_id;
    std::string content;
    DiscordUser author;
};
}  // namespace engine::discord_bot
