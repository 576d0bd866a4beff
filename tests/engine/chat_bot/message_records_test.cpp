// Reading the incoming message records from the services' JSON.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/discord_bot/discord_message.hpp"
#include "engine/telegram_bot/tg_message.hpp"

namespace {

namespace tg = engine::telegram_bot;
namespace dc = engine::discord_bot;
using nlohmann::json;

// Each case pairs raw JSON with the parse result it must give. Only the chat id is required:
// `from` and `text` may be absent or null, and then both read as empty optionals. The id must be a
// whole number that fits a signed 64-bit value, so 9223372036854775807 passes, while one more, the
// string "1" or 1.5 is a type error.
TEST(TgMessageFromJson, ReadsTheChatTheSenderAndTheText) {
    struct Case {
        std::string text;
        core::Result<tg::TgMessage> expected;
    };
    const Case cases[] = {
        {R"({"message_id":1,"chat":{"id":-100,"type":"group"},"from":{"id":5,"is_bot":false},"text":"hi"})",
         tg::TgMessage{{-100}, tg::TgUser{5}, "hi"}},
        {R"({"chat":{"id":9223372036854775807}})", tg::TgMessage{{9223372036854775807}, std::nullopt, std::nullopt}},
        {R"({"chat":{"id":1},"from":null,"text":null})", tg::TgMessage{{1}, std::nullopt, std::nullopt}},
        {R"({"from":{"id":5},"text":"hi"})", core::fail("missing field `chat`")},
        {R"({"chat":{"id":"1"}})", core::fail("invalid type for field `id`")},
        {R"({"chat":{"id":1.5}})", core::fail("invalid type for field `id`")},
        {R"({"chat":{"id":9223372036854775808}})", core::fail("invalid type for field `id`")},
        {R"({"chat":{"id":1},"from":{}})", core::fail("missing field `id`")},
        {R"({"chat":{"id":1},"text":7})", core::fail("invalid type for field `text`")},
        {R"({"chat":[1]})", core::fail("invalid type: expected an object")},
        {R"("text")", core::fail("invalid type: expected an object")},
    };
    // The input text is streamed on failure so the failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(tg::tg_message_from_json(json::parse(c.text)), c.expected) << c.text;
}

// Starting from a full record, the loop removes each required top-level field in turn and expects
// an error that names it. `guild_id` and the author's avatar do not appear in the expected record.
TEST(DiscordMessageFromJson, RequiresEveryFieldButTheBotFlag) {
    const json full = json::parse(R"({"id":"m1","channel_id":"42","content":"<@1> hi","guild_id":"7",
        "author":{"id":"u5","username":"ann","bot":true,"avatar":null}})");
    EXPECT_EQ(dc::discord_message_from_json(full),
              (dc::DiscordMessage{"m1", "42", "<@1> hi", {"u5", "ann", true}}));
    for (const auto* field : {"id", "channel_id", "content", "author"}) {
        auto lacking = full;
        lacking.erase(field);
        EXPECT_EQ(dc::discord_message_from_json(lacking), core::Result<dc::DiscordMessage>(core::fail(
                                                              std::string("missing field `") + field + "`")));
    }
    auto without_flag = full;
    without_flag["author"].erase("bot");
    // With only the author's `bot` flag removed, the parse still succeeds and the flag reads as
    // empty.
    EXPECT_EQ(dc::discord_message_from_json(without_flag)->author.bot, std::nullopt);
    auto unnamed = full;
    unnamed["author"].erase("username");
    // Removing the username nested under author makes the whole parse fail.
    EXPECT_FALSE(dc::discord_message_from_json(unnamed));
    auto numeric_channel = full;
    // The channel id is read only as a string, so the number 42 is refused.
    numeric_channel["channel_id"] = 42;
    EXPECT_FALSE(dc::discord_message_from_json(numeric_channel));
}

}  // namespace
