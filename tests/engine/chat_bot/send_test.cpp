// Sending a reply to each chat service, against loopback mocks, and the two
// text helpers of the sends.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/typed_secrets.hpp"
#include "engine/discord_bot/discord_send.hpp"
#include "engine/telegram_bot/tg_send.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::MockResponse;
namespace tg = engine::telegram_bot;
namespace dc = engine::discord_bot;

// The token becomes part of the Telegram path, and later tests check that no error or log line
// holds it.
constexpr const char* kToken = "SECRET-TOKEN-123";
// Telegram carries the token in the URL path, while Discord carries it in an Authorization header,
// as RequestsCarryTheServicesWireForm checks.
const std::string kTelegramPath = std::string("/bot") + kToken + "/sendMessage";
constexpr const char* kDiscordPath = "/api/v10/channels/42/messages";

// Each test gets its own mock server, and both services' URL variables point at it. `urls` is
// declared after `server` because members initialize in declaration order and it reads
// `server.base_url()`.
class SendTest : public ::testing::Test {
protected:
    // Sends `text` through one bot; the text the service received.
    std::string received_by_telegram(std::string_view text) {
        // Each call queues one 200 reply and reads the text back from the JSON body of the last
        // recorded request.
        server.on("POST", kTelegramPath, MockResponse::json(200, R"({"ok":true})"));
        EXPECT_TRUE(tg::tg_send(kToken, 5, text));
        return nlohmann::json::parse(server.requests().back().body)["text"];
    }
    std::string received_by_discord(std::string_view text) {
        server.on("POST", kDiscordPath, MockResponse::json(200, "{}"));
        EXPECT_TRUE(dc::discord_send(kToken, "42", text));
        return nlohmann::json::parse(server.requests().back().body)["content"];
    }

    // "hi" through both bots, with what each bot logged meanwhile.
    struct BothSent {
        core::Result<void> telegram;
        core::Result<void> discord;
        std::vector<std::string> telegram_log;
        std::vector<std::string> discord_log;
    };
    // Both captures start before either send, so each log line is tied to the bot that wrote it.
    // The lines are read only after both sends finish.
    static BothSent send_through_both() {
        test_support::LogCapture telegram_log(core::logger_for("Vestrel::engine::telegram_bot"));
        test_support::LogCapture discord_log(core::logger_for("Vestrel::engine::discord_bot"));
        auto telegram = tg::tg_send(kToken, 5, "hi");
        auto discord = dc::discord_send(kToken, "42", "hi");
        return {std::move(telegram), std::move(discord), telegram_log.lines(), discord_log.lines()};
    }

    test_support::MockHttpServer server;
    test_support::ScopedEnv urls{{"VESTREL_TELEGRAM_URL", server.base_url()},
                                 {"VESTREL_DISCORD_URL", server.base_url()}};
};

// Telegram keeps 4000 bytes and Discord keeps 1900, and neither cuts inside a UTF-8 character. For
// Telegram, 3999 'a' plus a two-byte é would need 4001 bytes, so the é is dropped, while with 3998
// 'a' the first é ends exactly at 4000. For Discord, 1898 'b' plus a three-byte € needs 1901 bytes
// and loses the €, while 1897 'b' plus € fills exactly 1900 bytes.
TEST_F(SendTest, TextsAreCutAtTheServiceLimitOnACharacterBoundary) {
    EXPECT_EQ(received_by_telegram(std::string(4001, 'a')), std::string(4000, 'a'));
    EXPECT_EQ(received_by_telegram(std::string(3998, 'a') + "é" + "é"), std::string(3998, 'a') + "é");
    EXPECT_EQ(received_by_telegram(std::string(3999, 'a') + "é"), std::string(3999, 'a'));
    EXPECT_EQ(received_by_discord(std::string(1901, 'b')), std::string(1900, 'b'));
    EXPECT_EQ(received_by_discord(std::string(1898, 'b') + "€"), std::string(1898, 'b'));
    EXPECT_EQ(received_by_discord(std::string(1897, 'b') + "€"), std::string(1897, 'b') + "€");
}

// A reply cut at the service's limit inside a typed secret keeps none of it,
// and a whole secret in a reply within the limit is masked too.
TEST_F(SendTest, RepliesKeepNoPieceOfATypedSecret) {
    // A 20-character secret is remembered as typed by the user. The store is cleared before and
    // after the test so no other test sees it.
    const std::string secret = "HsZ1wV3lR4fV1cW6yX8b";
    const std::vector<std::string> typed{secret};
    core::typed_secrets::forget_all();
    core::typed_secrets::remember(typed);
    // Leaves 12 bytes below the limit, so appending the 20-character secret crosses the limit.
    const auto before = [&](std::size_t limit) { return std::string(limit - 12, 'a'); };
    // The cut falls before the mask it would split.
    EXPECT_EQ(received_by_telegram(before(tg::kLongestText) + secret), before(tg::kLongestText));
    EXPECT_EQ(received_by_discord(before(dc::kLongestText) + secret), before(dc::kLongestText));
    // A 16-character piece of the secret is masked too, and the mask states that piece's length.
    EXPECT_EQ(received_by_telegram("Done with " + secret.substr(0, 16) + "..."),
              "Done with [secure text, 16 chars]...");
    EXPECT_EQ(received_by_discord("Done with " + secret), "Done with [secure text, 20 chars]");
    core::typed_secrets::forget_all();
}

// Both replies are queued first, and the requests come back in the order they were sent.
// Telegram's body is compact JSON with a numeric chat_id and escaped quotes, and it has no
// Authorization header.
TEST_F(SendTest, RequestsCarryTheServicesWireForm) {
    server.on("POST", kTelegramPath, MockResponse::json(200, R"({"ok":true})"));
    server.on("POST", kDiscordPath, MockResponse::json(200, "{}"));
    ASSERT_TRUE(tg::tg_send(kToken, -100123, "hi \"you\""));
    ASSERT_TRUE(dc::discord_send(kToken, "42", "hi"));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].body, R"({"chat_id":-100123,"text":"hi \"you\""})");
    EXPECT_FALSE(requests[0].has_header("Authorization"));
    EXPECT_EQ(requests[1].body, R"({"content":"hi"})");
    EXPECT_EQ(requests[1].header("Authorization"), std::string("Bot ") + kToken);
}

// Both services give the same error built from the status line. Only Discord logs a warning, and
// its 300-byte body is cut to 200 characters in the log.
TEST_F(SendTest, AnErrorStatusIsAFailureAndOnlyDiscordLogsIt) {
    server.on("POST", kTelegramPath, MockResponse::json(403, R"({"ok":false,"description":"blocked"})"));
    server.on("POST", kDiscordPath, MockResponse::json(403, std::string(300, 'x')));
    const auto sent = send_through_both();
    ASSERT_FALSE(sent.telegram);
    ASSERT_FALSE(sent.discord);
    EXPECT_EQ(sent.telegram.error(), "sendMessage failed: 403 Forbidden");
    EXPECT_EQ(sent.discord.error(), "sendMessage failed: 403 Forbidden");
    EXPECT_TRUE(sent.telegram_log.empty());
    ASSERT_EQ(sent.discord_log.size(), 1U);
    EXPECT_EQ(sent.discord_log[0],
              "warning [DiscordBot] Send message failed (403 Forbidden): " + std::string(200, 'x') + "\n");
}

// Each case uses its own server and URL variables, so queued replies never carry over between
// cases. The manual clock advances as the code sleeps, so its elapsed time is the wait. Telegram
// reads parameters.retry_after in seconds, and Discord reads retry_after as fractional seconds, so
// 1.25 gives 1250 ms. With no readable wait the send waits 1 s, and any wait is capped at 30 s, so
// 86400 gives 30 s.
TEST_F(SendTest, ATooManyRequestsAnswerIsWaitedOutOnceThenRetried) {
    struct Case {
        std::string name;
        std::string path;
        std::string body;  // the 429's
        std::chrono::milliseconds waited;
    };
    const Case cases[] = {
        {"telegram", kTelegramPath, R"({"ok":false,"parameters":{"retry_after":7}})", 7s},
        {"discord", kDiscordPath, R"({"retry_after":1.25,"global":false})", 1250ms},
        {"discord, no wait named", kDiscordPath, "slow down", 1s},
        {"telegram, capped", kTelegramPath, R"({"parameters":{"retry_after":86400}})", 30s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::MockHttpServer service;
        test_support::ScopedEnv env{{"VESTREL_TELEGRAM_URL", service.base_url()},
                                    {"VESTREL_DISCORD_URL", service.base_url()}};
        service.on("POST", c.path, MockResponse::json(429, c.body));
        service.on("POST", c.path, MockResponse::json(200, "{}"));
        test_support::ScopedManualClock clock({.auto_advance = true});
        // Sends through the service that the case's path belongs to.
        const auto sent = c.path == kDiscordPath ? dc::discord_send(kToken, "42", "hi") : tg::tg_send(kToken, 5, "hi");
        EXPECT_TRUE(sent) << (sent ? "" : sent.error());
        EXPECT_EQ(service.request_count(), 2U);
        EXPECT_EQ(clock->elapsed(), c.waited);
    }
    // A second 429 is not waited out again.
    server.on("POST", kDiscordPath, MockResponse::json(429, R"({"retry_after":1})"));
    test_support::ScopedManualClock clock({.auto_advance = true});
    // Only one 429 is queued on the fixture's server. The send makes exactly two requests and then
    // fails, so it does not retry a second time.
    EXPECT_FALSE(dc::discord_send(kToken, "42", "hi"));
    EXPECT_EQ(server.request_count(), 2U);
}

// A 300 ms timeout ends the stalled request, and the 5 s bound checks that it did not hang. The
// error leaves out the token even though the request path contains it, and Telegram logs nothing.
TEST_F(SendTest, AStalledServiceEndsAtTheTimeLimitWithoutShowingTheToken) {
    server.on("POST", kTelegramPath, MockResponse::with_fault(test_support::Fault::stall_before_headers));
    test_support::LogCapture log(core::logger_for("Vestrel::engine::telegram_bot"));
    const auto started = std::chrono::steady_clock::now();
    const auto sent = tg::tg_send(kToken, 5, "hi", {.timeout = 300ms});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().starts_with("sendMessage failed: ")) << sent.error();
    EXPECT_EQ(sent.error().find(kToken), std::string::npos) << sent.error();
    EXPECT_TRUE(log.lines().empty());
}

// Telegram's connection reset and Discord's 401 both fail. Discord's body echoes the token, and
// the logged warning shows it as "***".
TEST_F(SendTest, NoLogLineOrErrorHoldsTheToken) {
    server.on("POST", kTelegramPath, MockResponse::with_fault(test_support::Fault::reset_before_headers));
    server.on("POST", kDiscordPath, MockResponse::json(401, std::string(R"({"message":")") + kToken + "\"}"));
    const auto sent = send_through_both();
    ASSERT_FALSE(sent.telegram);
    ASSERT_FALSE(sent.discord);
    for (const auto& text : {sent.telegram.error(), sent.discord.error()})
        EXPECT_EQ(text.find(kToken), std::string::npos) << text;
    EXPECT_TRUE(sent.telegram_log.empty());
    EXPECT_EQ(sent.discord_log,
              std::vector<std::string>{
                  "warning [DiscordBot] Send message failed (401 Unauthorized): {\"message\":\"***\"}\n"});
}

// The channel id is checked before any request is made. Empty text, a path with "..", a query
// string and full-width digits are all refused, so the server sees no request.
TEST_F(SendTest, ADiscordChannelIdMustBeDigits) {
    for (const auto* channel : {"", "42/../../users/@me", "42?x=1", "４２"}) {
        const auto sent = dc::discord_send(kToken, channel, "hi");
        ASSERT_FALSE(sent) << channel;
        EXPECT_EQ(sent.error(), "sendMessage failed: invalid channel id");
    }
    EXPECT_EQ(server.request_count(), 0U);
}

// Leading #s and the whitespace after them are removed only at the start of a line. Bold,
// underline and code marks are dropped, and links become "text (url)", closing an unclosed url.
// CRLF becomes LF, and trailing blank lines are trimmed.
TEST(StripMarkdown, MakesMarkdownReadableAsPlainText) {
    const std::pair<std::string, std::string> cases[] = {
        {"## Title\nbody", "Title\nbody"},
        {"#\tTitle", "Title"},
        {"###", ""},
        {"a # b", "a # b"},
        {"**bold** and __under__ and `code`", "bold and under and code"},
        {"see [docs](https://x.y/z) now", "see docs (https://x.y/z) now"},
        {"[label] (no link)", "[label] (no link)"},
        {"[a[b](t)", "a[b (t)"},
        {"tail [unclosed", "tail [unclosed"},
        {"[open](unclosed", "open (unclosed)"},
        {"[x][y](z)", "[x]y (z)"},
        {"line\r\nnext\r\n", "line\nnext"},
        {"text\n\n  \n", "text"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(tg::strip_markdown(input), expected) << input;
}

// After trimming, only a mention at the very start, with an optional "!" and a closing ">", is
// removed along with the spaces after it. A mention later in the text, or one with no closing ">",
// stays.
TEST(StripBotMention, RemovesALeadingMentionOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  <@123> open mail  ", "open mail"},
        {"<@!123>hello", "hello"},
        {"hello <@123>", "hello <@123>"},
        {" <@123 hello ", "<@123 hello"},
        {"<@>", ""},
        {"<@1>", ""},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(dc::strip_bot_mention(input), expected) << input;
}

}  // namespace
