/*
 * Runs the Telegram transport against a mocked Bot API server supplied by BotAppFixture. Each test
 * registers canned or scripted getUpdates and sendMessage responses, then starts, restarts or
 * stops the transport. It then checks the recorded request targets and bodies, how many requests
 * were open at once, and the captured log lines. The fixture sets the first token and an allow
 * list of user 7, answers every sendMessage with ok, builds the transport with short waits aimed
 * at the mock's base URL, and installs it as the control's lifecycle. Its destructor undoes both
 * in reverse order. The token sits inside each request path, so the path alone tells which token a
 * poll used.
 */
#include "engine/telegram_bot/telegram_transport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "chat_transport/bot_app_fixture.hpp"
#include "core/log.hpp"
#include "engine/chat_bot/bot.hpp"
#include "engine/chat_bot/message_handling.hpp"
#include "engine/telegram_bot/profile.hpp"
#include "engine/telegram_bot/telegram_bot.hpp"
#include "support/log_capture.hpp"

namespace engine::telegram_bot {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::MockResponse;

// Both tokens contain "secret" so that the logging test can search every captured line for that
// substring without knowing the token format.
constexpr const char* kFirstToken = "111:AAAsecret";
constexpr const char* kSecondToken = "222:BBBsecret";

// The Bot API carries the token in the path, so targets_of can split polls and posts per token by
// matching the whole path.
std::string poll_path(const std::string& token) { return "/bot" + token + "/getUpdates"; }
std::string send_path(const std::string& token) { return "/bot" + token + "/sendMessage"; }

// Wraps already comma-joined update objects in an ok reply, so updates("") is an empty result. The
// hold delays the response: the default 30 ms keeps an empty loop from spinning, and 3 s keeps a
// poll open while the token changes.
MockResponse updates(const std::string& result, std::chrono::milliseconds hold = 30ms) {
    auto response = MockResponse::json(200, R"({"ok":true,"result":[)" + result + "]}");
    response.delay = hold;
    return response;
}

// Every update lands in chat 5 from the given sender. The fixture admits only user 7, so sender 99
// is refused by the bot while its update still advances the offset.
std::string update_from_sender(std::int64_t id, std::int64_t sender, const std::string& text) {
    return json{{"update_id", id}, {"message", {{"chat", {{"id", 5}}}, {"from", {{"id", sender}}}, {"text", text}}}}
        .dump();
}

class TelegramTransportTest : public chat_transport_test::BotAppFixture {
protected:
    TelegramTransportTest() : BotAppFixture("VESTREL_TELEGRAM_URL") {
        set("telegram_bot_token", kFirstToken);
        set("telegram_allowed_users", "7");
        api.on("POST", send_path(kFirstToken), MockResponse::json(200, R"({"ok":true})"));
        // The waits are cut to milliseconds so retries and restarts happen within a test.
        // poll_limit stays above the 3 s hold used below, so the held poll can end early only
        // through the restart.
        transport = make_telegram_transport(
            app, {.timings = {.no_token_wait = 20ms, .error_wait = 100ms, .restart_pause = 20ms, .poll_limit = 5s},
                  .api_base = api.base_url()});
        control().install_lifecycle(transport);
    }
    ~TelegramTransportTest() override {
        // The transport is stopped before it is uninstalled, so no poll thread outlives the
        // control's pointer or the fixture's mock server, which the base class destroys after this
        // body.
        transport->stop();
        control().install_lifecycle(nullptr);
    }
    // Returns the query of each recorded request on exactly this path, such as
    // "?offset=11&timeout=30", in arrival order.
    std::vector<std::string> targets_of(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : api.requests())
            if (r.path() == path) out.push_back(r.target.substr(path.size()));
        return out;
    }

    test_support::LogCapture log{core::logger_for("Vestrel::engine::telegram_bot")};
    std::shared_ptr<chat_transport::TransportLifecycle> transport;
};

// A restart during a held poll must neither leave the old poll running beside
// the new one nor let the next poll of that token get a handled update again.
TEST_F(TelegramTransportTest, ATokenChangeDuringAHeldPollNeverOverlapsOrRedelivers) {
    std::atomic<int> polls{0};
    // Poll 0 answers with update 10 at once. Poll 1 holds update 11 for 3 s, so the restart
    // arrives while it is open. Later polls are empty.
    api.on("GET", poll_path(kFirstToken), [&](const test_support::RecordedRequest&) {
        switch (polls++) {
            // From a sender the bot does not admit: only the offsets matter here.
            case 0: return updates(update_from_sender(10, 99, "hi"));
            case 1: return updates(update_from_sender(11, 99, "held"), 3s);
            default: return updates("");
        }
    });
    api.on("GET", poll_path(kSecondToken), updates(""));
    transport->start();
    // Two requests mean update 10 has been handled and the held poll is in flight when the token
    // switches.
    ASSERT_TRUE(api.wait_for_requests(2));
    set("telegram_bot_token", kSecondToken);
    transport->restart();
    ASSERT_TRUE(api.wait_for_requests(4));
    set("telegram_bot_token", kFirstToken);
    transport->restart();
    // Counting from the current total, two more requests show that the first token is polled again
    // after switching back.
    const auto before = api.request_count();
    ASSERT_TRUE(api.wait_for_requests(before + 2));
    transport->stop();
    // Only one request was ever open at a time, so the held poll ended before the second token's
    // first poll started.
    EXPECT_EQ(api.most_concurrent_requests(), 1u);
    const auto first = targets_of(poll_path(kFirstToken));
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], "?offset=0&timeout=30");
    // After update 10 the offset is its id plus one, 11.
    EXPECT_EQ(first[1], "?offset=11&timeout=30");
    // Update 11 was never handed on (its poll was aborted); update 10 is not asked for again.
    EXPECT_EQ(first[2], "?offset=11&timeout=30");
    // Each token starts at offset 0; the first token's 11 does not leak into the second token's
    // polls.
    EXPECT_EQ(targets_of(poll_path(kSecondToken)).at(0), "?offset=0&timeout=30");
}

TEST_F(TelegramTransportTest, AStopEndsAHeldPollWithinASecond) {
    // The poll gets no response headers at all, so only the stop can end it.
    api.on("GET", poll_path(kFirstToken), MockResponse::with_fault(test_support::Fault::stall_before_headers));
    transport->start();
    ASSERT_TRUE(api.wait_for_requests(1));
    const auto asked = std::chrono::steady_clock::now();
    transport->stop();
    // The log is polled for up to 3 s, so a slow stop fails the check below instead of hanging the
    // test.
    while (!log.contains("info [TelegramBot] Stopped") && std::chrono::steady_clock::now() - asked < 3s)
        std::this_thread::sleep_for(5ms);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_FALSE(BOT_RUNNING());
}

// Two restarts before any poll must not multiply what answers the run's events: one clarification
// event gives exactly one post.
TEST_F(TelegramTransportTest, AQuestionAfterTwoRestartsIsPostedOnce) {
    api.on("GET", poll_path(kFirstToken), updates(""));
    transport->start();
    transport->restart();
    transport->restart();
    ASSERT_TRUE(api.wait_for_requests(1));
    auto lease = automation_agent_engine::RUN_SLOT().take();
    ASSERT_TRUE(lease);
    auto& bot = chat_bot::Bot<Profile>::instance();
    // Ties chat 5 and the first token to the leased run number, so the event is routed to that
    // chat.
    bot.state.set_pending_run({.chat = 5, .token = kFirstToken, .run = lease->number()});
    events->emit("clarification_required", json{{"question", "Which file?"}, {"reasoning", "two match"}});
    // Waits up to 2000 × 5 ms, that is 10 s, for n posts to the first token's sendMessage path.
    const auto wait_for_posts = [&](std::size_t n) {
        for (int i = 0; i < 2000 && targets_of(send_path(kFirstToken)).size() < n; ++i) std::this_thread::sleep_for(5ms);
    };
    wait_for_posts(1);
    // The extra 150 ms leaves room for a duplicate post to arrive before the posts are counted.
    std::this_thread::sleep_for(150ms);
    bot.state.clear_pending_run(lease->number());
    std::move(*lease).give_back({});
    std::vector<json> posts;
    for (const auto& r : api.requests())
        if (r.path() == send_path(kFirstToken)) posts.push_back(json::parse(r.body));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["chat_id"], 5);
    EXPECT_EQ(posts[0]["text"], "Question: Which file?\n\n(two match)\n\nReply to this message to continue the task.");
}

TEST_F(TelegramTransportTest, StartsOnceWarnsAboutAnEmptyListAndNeverLogsTheToken) {
    set("telegram_allowed_users", " , ");
    api.on("GET", poll_path(kFirstToken), MockResponse::with_fault(test_support::Fault::reset_before_headers));
    transport->start();
    transport->start();
    // Every poll is reset, so a second request proves that the loop retries after error_wait and
    // logs the getUpdates error.
    ASSERT_TRUE(api.wait_for_requests(2));
    transport->stop();
    EXPECT_TRUE(log.contains("info [TelegramBot] Starting polling loop"));
    EXPECT_TRUE(log.contains("info [TelegramBot] Already running — skipping duplicate start"));
    EXPECT_TRUE(log.contains("warning [TelegramBot] No allowed users are set — the bot answers nobody"));
    EXPECT_TRUE(log.contains("warning [TelegramBot] getUpdates error: HTTP error: "));
    // No captured line may contain "secret". That substring appears only inside the tokens, even
    // though the tokens are part of every request path.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(TelegramTransportTest, ARefusedSenderGetsNothing) {
    api.on("GET", poll_path(kFirstToken), updates(update_from_sender(20, 99, "marker-word")));
    api.on("GET", poll_path(kFirstToken), updates(""));
    transport->start();
    ASSERT_TRUE(api.wait_for_requests(3));
    transport->stop();
    EXPECT_TRUE(targets_of(send_path(kFirstToken)).empty());
    // The refused sender's text must stay out of the log as well as get no reply.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("marker-word"), std::string::npos) << line;
}

}  // namespace
}  // namespace engine::telegram_bot
