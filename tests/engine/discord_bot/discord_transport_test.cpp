/*
 * Drives the Discord transport end to end through the fixture's app, a mock WebSocket gateway and
 * a mock HTTP API. The fixture seeds the token and allowed-user settings, scripts the gateway's
 * Hello and the API's gateway-address and channel-post routes, builds the transport with short
 * timings, and installs it as the control lifecycle. Tests then check that a token change leaves
 * exactly one gateway connection, that a clarification question is posted to the pending run's
 * channel with the bot's authorization, and that a message from a user outside the allowed list
 * causes no post and leaves neither its content nor the token in the logs.
 */
#include "engine/discord_bot/discord_transport.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "chat_transport/bot_app_fixture.hpp"
#include "core/log.hpp"
#include "engine/chat_bot/bot.hpp"
#include "engine/chat_bot/message_handling.hpp"
#include "engine/discord_bot/discord_bot.hpp"
#include "engine/discord_bot/profile.hpp"
#include "support/log_capture.hpp"
#include "support/mock_websocket.hpp"
#include "support/wait_until.hpp"

namespace engine::discord_bot {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::MockResponse;
using test_support::wait_until;

// Channel 555 is the chat id every test uses, so each post the bot makes lands on this path, which
// posts() filters on.
constexpr const char* kChannelPath = "/api/v10/channels/555/messages";


class DiscordTransportTest : public chat_transport_test::BotAppFixture {
protected:
    DiscordTransportTest() : BotAppFixture("VESTREL_DISCORD_URL") {
        set("discord_bot_token", "T");
        set("discord_allowed_users", "111");
        // Every connection is greeted with a Hello whose 60-second interval means only the
        // heartbeat sent right after Identify shows up within a test.
        gateway.greet_with(R"({"op":10,"d":{"heartbeat_interval":60000}})");
        // The gateway-address answer points the transport back at the mock gateway, so every
        // connect and reconnect reaches it.
        api.on("GET", "/api/v10/gateway/bot", MockResponse::json(200, json{{"url", gateway.url("")}}.dump()));
        api.on("POST", kChannelPath, MockResponse::json(200, R"({"id":"1"})"));
        // The short waits keep restart and reconnect paths within test time, and api_base sends
        // the REST calls to the mock API instead of Discord.
        transport = make_discord_transport(app, {.timings = {.no_token_wait = 20ms,
                                                             .reconnect_wait = 50ms,
                                                             .restart_pause = 20ms,
                                                             .backoff_start = 50ms},
                                                 .api_base = api.base_url()});
        control().install_lifecycle(transport);
    }
    // Teardown stops the transport before uninstalling it, the reverse of the constructor's order.
    ~DiscordTransportTest() override {
        transport->stop();
        control().install_lifecycle(nullptr);
    }
    // Parses every text frame the gateway received, from all connections together, in arrival
    // order.
    std::vector<json> frames() const {
        std::vector<json> out;
        for (const auto& m : gateway.received()) out.push_back(json::parse(m));
        return out;
    }
    std::vector<test_support::RecordedRequest> posts() const {
        std::vector<test_support::RecordedRequest> out;
        for (const auto& r : api.requests())
            if (r.path() == kChannelPath) out.push_back(r);
        return out;
    }

    test_support::LogCapture log{core::logger_for("Vestrel::engine::discord_bot")};
    test_support::MockWebSocketServer gateway;
    std::shared_ptr<chat_transport::TransportLifecycle> transport;
};

// Once the new token is set, restart must close the old connection: the wait ends when the last
// frame is a heartbeat and only one connection is open, and the sleep checks that no extra
// connection appears afterwards.
TEST_F(DiscordTransportTest, AfterATokenChangeTheGatewayHasOneConnection) {
    transport->start();
    ASSERT_TRUE(gateway.wait_for_messages(1));
    set("discord_bot_token", "T2");
    transport->restart();
    ASSERT_TRUE(gateway.wait_for_connections(2));
    ASSERT_TRUE(wait_until([&] {
        const auto sent = frames();
        return !sent.empty() && sent.back()["op"] == 1 && gateway.open_connections() == 1;
    }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(gateway.open_connections(), 1u);
    // Exactly two handshakes and two Identify frames, one for each token and in the order they
    // were set.
    EXPECT_EQ(gateway.handshakes().size(), 2u);
    std::vector<std::string> identified;
    for (const auto& frame : frames())
        if (frame["op"] == 2) identified.push_back(frame["d"]["token"]);
    EXPECT_EQ(identified, (std::vector<std::string>{"T", "T2"}));
}

TEST_F(DiscordTransportTest, AQuestionGoesToTheChannelWithTheBotsAuthorization) {
    transport->start();
    // Calling restart right after start still leads to a working connection.
    transport->restart();
    ASSERT_TRUE(gateway.wait_for_messages(1));
    // The pending run ties the run number from the taken slot to chat 555 and token "T", which is
    // what routes the emitted question to that channel.
    auto lease = automation_agent_engine::RUN_SLOT().take();
    ASSERT_TRUE(lease);
    auto& bot = chat_bot::Bot<Profile>::instance();
    bot.state.set_pending_run({.chat = "555", .token = "T", .run = lease->number()});
    events->emit("clarification_required", json{{"question", "Which file?"}, {"reasoning", ""}});
    // The sleep after the first post gives any duplicate post time to arrive; the pending run and
    // the slot are released before the assertions so a failing one still leaves them cleared.
    const bool posted = wait_until([&] { return !posts().empty(); });
    std::this_thread::sleep_for(150ms);
    bot.state.clear_pending_run(lease->number());
    std::move(*lease).give_back({});
    ASSERT_TRUE(posted);
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bot T");
    EXPECT_EQ(json::parse(sent[0].body)["content"],
              "**Question:** Which file?\n\nReply to this message to continue the task.");
}

// Author 999 is not in discord_allowed_users ("111"), so its message must produce no post, and no
// log line may carry its text or the authorization header value.
TEST_F(DiscordTransportTest, ARefusedAuthorGetsNothing) {
    transport->start();
    ASSERT_TRUE(gateway.wait_for_messages(1));
    gateway.send_all(json{{"op", 0}, {"s", 1}, {"t", "READY"}, {"d", {{"session_id", "s"}, {"resume_gateway_url", gateway.url("")}}}}.dump());
    gateway.send_all(json{{"op", 0},
                          {"s", 2},
                          {"t", "MESSAGE_CREATE"},
                          {"d",
                           {{"id", "1"},
                            {"channel_id", "555"},
                            {"content", "marker-word"},
                            {"author", {{"id", "999"}, {"username", "eve"}}}}}}
                         .dump());
    // Waiting for the READY log line proves the session is up before the refusal is judged; the
    // sleep then gives the message time to be handled.
    ASSERT_TRUE(wait_until([&] { return log.contains("info [DiscordBot] Gateway READY — bot is online"); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(posts().empty());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("marker-word"), std::string::npos) << line;
        EXPECT_EQ(line.find("Bot T"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace engine::discord_bot
