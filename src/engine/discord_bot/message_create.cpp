#include "engine/discord_bot/message_create.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine::discord_bot {
namespace {

using nlohmann::json;

core::Result<std::string> required_text(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return core::fail(fmt::format("missing field `{}`", key));
    if (!found->is_string()) return core::fail(fmt::format("invalid type for `{}`", key));
    return found->get<std::string>();
}

core::Result<DiscordUser> read_user(const json& author) {
    if (!author.is_object()) return core::fail("invalid type for `author`");
    DiscordUser user{.id = TRY(required_text(author, "id")), .username = TRY(required_text(author, "username"))};
    if (auto bot = author.find("bot"); bot != author.end() && !bot->is_null()) {
        if (!bot->is_boolean()) return core::fail("invalid type for `bot`");
        user.bot = bot->get<bool>();
    }
    return user;
}

}  // namespace

core::Result<DiscordMessage> read_discord_message(const json& d) {
    if (!d.is_object()) return core::fail("expected an object");
    auto author = d.find("author");
    if (author == d.end()) return core::fail("missing field `author`");
    return DiscordMessage{
        .id = TRY(required_text(d, "id")),
        .channel_id = TRY(required_text(d, "channel_id")),
        .content = TRY(required_text(d, "content")),
        .author = TRY(read_user(*author)),
    };
}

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
