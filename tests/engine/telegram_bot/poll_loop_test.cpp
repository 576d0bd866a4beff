/*
 * Tests the Telegram long-poll loop, which runs on its own thread against a local HTTP server. The
 * fixture wires the loop's options: short timings, the server's base URL, a shared PollOffset, a
 * running flag, a token source and an intake callback that records each handed-on message under a
 * mutex. Each test queues responses for the poll path, starts the loop and waits for requests,
 * then checks the query strings, the delivered messages, the log lines or the waits. Tests that
 * measure waits install a manual clock and stop the loop while that clock is still in place.
 */
#include "engine/telegram_bot/poll_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_http_server.hpp"

namespace engine::telegram_bot {
namespace {

using namespace std::chrono_literals;
using test_support::Fault;
using test_support::MockHttpServer;
using test_support::MockResponse;
using Clock = std::chrono::steady_clock;

// The token is part of the poll path, so the tests can check that no log line shows it.
constexpr const char* kToken = "123:SECRETtoken";
constexpr const char* kPollPath = "/bot123:SECRETtoken/getUpdates";

// The text is pasted into the JSON without escaping, so a test can pass bytes or escapes that the
// reader must reject.
std::string message_update(std::int64_t id, std::int64_t chat, const std::string& text) {
    return R"({"update_id":)" + std::to_string(id) + R"(,"message":{"chat":{"id":)" + std::to_string(chat) +
           R"(},"from":{"id":7},"text":")" + text + R"("}})";
}

// An idle poll: what the server sends when nothing happened, after a short hold.
MockResponse idle_poll() {
    auto response = MockResponse::json(200, R"({"ok":true,"result":[]})");
    response.delay = 30ms;
    return response;
}

class PollLoopTest : public ::testing::Test {
protected:
    PollLoopTest() {
        // error_wait is far longer than the other waits, so a test can tell an error retry from an
        // immediate poll.
        options.timings = {.no_token_wait = 20ms, .error_wait = 300ms, .restart_pause = 20ms, .poll_limit = 2s,
                           .retry_after_cap = 60s};
        options.api_base = api.base_url();
        options.offset = &offset;
        // Later tests flip the running flag and the token while the loop runs, so the loop
        // consults these callables as it goes.
        options.running = [this] { return running.load(); };
        options.token = [this]() -> std::optional<std::string> { return kToken; };
        // Intake runs on the loop thread, so it takes the same mutex that the tests hold while
        // reading `taken`.
        options.intake = [this](const std::string& token, TgMessage message) {
            std::lock_guard lock(mutex);
            taken.emplace_back(token, std::move(message));
        };
    }
    // Joins the loop thread before the fixture members it uses are destroyed.
    ~PollLoopTest() override { stop(); }

    void start() {
        // The jthread's stop token reaches the loop, so stop() both ends the loop and aborts a
        // held poll.
        loop = std::jthread([this](std::stop_token stop) { poll_loop(options, stop); });
    }
    void stop() {
        if (loop.joinable()) {
            loop.request_stop();
            loop.join();
        }
    }
    // Strips the fixed poll path, leaving only the query string of the given request.
    std::string query(std::size_t request) const { return api.requests().at(request).target.substr(std::string(kPollPath).size()); }

    MockHttpServer api;
    PollOffset offset;
    PollLoopOptions options;
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::vector<std::pair<std::string, TgMessage>> taken;
    std::jthread loop;
};

TEST_F(PollLoopTest, AsksForTheUpdateAfterTheLastOneAndHandsMessagesOnInOrder) {
    api.on("GET", kPollPath,
           MockResponse::json(200, R"({"ok":true,"result":[)" + message_update(41, -100, "first") +
                                       R"(,{"update_id":42,"edited_message":{"chat":{"id":5}}}]})"));
    api.on("GET", kPollPath, idle_poll());
    start();
    ASSERT_TRUE(api.wait_for_requests(2));
    // timeout=30 is the long-poll hold the loop asks of the server.
    EXPECT_EQ(query(0), "?offset=0&timeout=30");
    // Update 42 is an edited message and is not handed on, yet the next offset is 43: one past the
    // highest id seen, whatever kind of update it was.
    EXPECT_EQ(query(1), "?offset=43&timeout=30");
    std::lock_guard lock(mutex);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].first, kToken);
    EXPECT_EQ(taken[0].second.chat.id, -100);
    EXPECT_EQ(taken[0].second.text, "first");
}

// Updates that cannot be read are logged and skipped; the good ones of their
// batch are handed on, and the offset moves past all of them.
TEST_F(PollLoopTest, AnUpdateThatCannotBeReadIsSkippedAndTheOffsetMovesPastIt) {
    test_support::LogCapture log(core::logger_for("Vestrel::engine::telegram_bot"));
    api.on("GET", kPollPath,
           MockResponse::json(200, R"({"ok":true,"result":[)" + message_update(41, 1, "first") +
                                       R"(,{"update_id":"42"},)" + message_update(43, 1, "bad \xff byte") +
                                       "," + message_update(44, 1, R"(lone \ud800 half)") + "," +
                                       message_update(45, 1, "last") + "]}"));
    api.on("GET", kPollPath, idle_poll());
    start();
    ASSERT_TRUE(api.wait_for_requests(2));
    stop();
    // Offset 46 is one past update 45, so the string id and the two updates with bad text do not
    // stop the offset from moving.
    EXPECT_EQ(query(1), "?offset=46&timeout=30");
    std::vector<std::string> texts;
    {
        std::lock_guard lock(mutex);
        for (const auto& [token, message] : taken) texts.push_back(message.text.value_or(""));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "last"}));
    // The string "42" counts as an id that cannot be read, so that update is logged without a
    // number.
    EXPECT_TRUE(log.contains(
        "warning [TelegramBot] Skipping update without a readable id: unreadable: invalid type for field `update_id`"));
    EXPECT_TRUE(log.contains("warning [TelegramBot] Skipping update 43: unreadable: message text is not valid UTF-8"));
    EXPECT_TRUE(log.contains(
        "warning [TelegramBot] Skipping update 44: unreadable: message text is not valid UTF-8"));
}

// The service sends an update without a readable id again at once, until a
// later one moves the offset past it: the loop does not ask again at once.
TEST_F(PollLoopTest, ABatchEndingInAnUpdateWithoutAReadableIdWaitsBeforeTheNextPoll) {
    test_support::ScopedManualClock clock;
    api.on("GET", kPollPath, MockResponse::json(200, R"({"ok":true,"result":[{"update_id":"7"}]})"));
    api.on("GET", kPollPath, idle_poll());
    start();
    // The only update has an unreadable id, so the offset stays 0 and the loop sleeps for
    // error_wait. No second request arrives in 200 ms of real time until the clock is advanced.
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    EXPECT_FALSE(api.wait_for_requests(2, 200ms));
    clock->advance(options.timings.error_wait);
    EXPECT_TRUE(api.wait_for_requests(2));
    stop();  // while the clock is still installed
    EXPECT_EQ(query(1), "?offset=0&timeout=30");
}

TEST_F(PollLoopTest, AReplyWithoutResultStartsTheNextPollAtOnce) {
    // A reply with ok but no result array is not an error: the next poll follows well within
    // error_wait, and the offset stays 0.
    api.on("GET", kPollPath, MockResponse::json(200, R"({"ok":true})"));
    api.on("GET", kPollPath, idle_poll());
    start();
    ASSERT_TRUE(api.wait_for_requests(1));
    const auto first = Clock::now();
    ASSERT_TRUE(api.wait_for_requests(2));
    EXPECT_LT(Clock::now() - first, options.timings.error_wait);
    EXPECT_EQ(query(1), "?offset=0&timeout=30");
}

TEST_F(PollLoopTest, ErrorsAreLoggedWithoutTheTokenAndRetriedWithTheSameOffset) {
    struct Case {
        const char* name;
        MockResponse reply;
        const char* logged;
    };
    auto stalled = MockResponse::with_fault(Fault::stall_before_headers);
    const Case cases[] = {
        {"refusal", MockResponse::json(401, R"({"ok":false,"error_code":401,"description":"Unauthorized"})"),
         "warning [TelegramBot] getUpdates error: Telegram API returned ok=false — check your bot token"},
        {"not json", MockResponse::text(502, "<html>bad gateway</html>"),
         "warning [TelegramBot] getUpdates error: JSON parse error: "},
        {"reset", MockResponse::with_fault(Fault::reset_before_headers),
         "warning [TelegramBot] getUpdates error: HTTP error: "},
        {"stall", stalled, "warning [TelegramBot] getUpdates error: HTTP error: Timeout was reached"},
    };
    // A short poll_limit makes the stalled reply time out quickly instead of holding for 2 s.
    options.timings.poll_limit = 300ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and log capture, and the loop restarts on that server, so
        // one case's requests are not counted in another.
        MockHttpServer server;
        options.api_base = server.base_url();
        test_support::LogCapture log(core::logger_for("Vestrel::engine::telegram_bot"));
        server.on("GET", kPollPath, c.reply);
        start();
        ASSERT_TRUE(server.wait_for_requests(2, 5s));
        stop();
        bool seen = false;
        for (const auto& line : log.lines()) {
            seen = seen || line.starts_with(c.logged);
            // Every captured line is checked for the secret part of the token, not just the
            // expected line.
            EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        }
        EXPECT_TRUE(seen);
        const auto requests = server.requests();
        // The retry repeats the same target, so a failed poll never moves the offset.
        EXPECT_EQ(requests[0].target, requests[1].target);
    }
}

TEST_F(PollLoopTest, ARateLimitWaitsItsOwnRetryAfter) {
    test_support::ScopedManualClock clock;
    api.on("GET", kPollPath,
           MockResponse::json(429, R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 7",)"
                                   R"("parameters":{"retry_after":7}})"));
    api.on("GET", kPollPath, idle_poll());
    start();
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    // The 429 reply's retry_after of 7 seconds sets the wait: after 6.9 s there is no retry, and
    // after the last 100 ms the retry goes out.
    clock->advance(6'900ms);
    EXPECT_FALSE(api.wait_for_requests(2, 200ms));
    clock->advance(100ms);
    EXPECT_TRUE(api.wait_for_requests(2));
    stop();  // while the clock is still installed
}

TEST_F(PollLoopTest, AStopAbortsAHeldPoll) {
    api.on("GET", kPollPath, MockResponse::with_fault(Fault::stall_before_headers));
    // The server never answers and the limit is 30 s, yet stop() must return within a second, so
    // the stop request cuts the held poll short.
    options.timings.poll_limit = 30s;
    start();
    ASSERT_TRUE(api.wait_for_requests(1));
    const auto asked = Clock::now();
    stop();
    EXPECT_LT(Clock::now() - asked, 1s);
}

TEST_F(PollLoopTest, TheOffsetOutlivesTheLoopAndBelongsToItsBot) {
    api.on("GET", kPollPath, MockResponse::json(200, R"({"ok":true,"result":[)" + message_update(7, 1, "a") + "]}"));
    api.on("GET", kPollPath, idle_poll());
    start();
    ASSERT_TRUE(api.wait_for_requests(2));
    stop();
    const auto before = api.request_count();
    start();
    ASSERT_TRUE(api.wait_for_requests(before + 1));
    stop();
    // The restarted loop resumes at offset 8, one past update 7. The tests show the offset is kept
    // per bot: a new token for bot 123 still gets 8, while bot 456 starts at 0.
    EXPECT_EQ(query(before), "?offset=8&timeout=30");
    EXPECT_EQ(offset.for_token("456:other"), 0);
    EXPECT_EQ(offset.for_token("123:renewed"), 8);
}

TEST_F(PollLoopTest, WaitsWhileThereIsNoTokenAndEndsWhenNotRunning) {
    std::atomic<bool> has_token{false};
    options.token = [&]() -> std::optional<std::string> {
        if (!has_token) return std::nullopt;
        return kToken;
    };
    api.on("GET", kPollPath, idle_poll());
    start();
    std::this_thread::sleep_for(100ms);
    // With no token, the loop makes no request and keeps checking for one.
    EXPECT_EQ(api.request_count(), 0u);
    has_token = true;
    ASSERT_TRUE(api.wait_for_requests(1));
    // Clearing running ends the loop by itself, so join returns without a stop request.
    running = false;
    loop.join();
}

}  // namespace
}  // namespace engine::telegram_bot
