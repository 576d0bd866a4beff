/*
 * Runs gateway_loop on its own jthread against a loopback WebSocket gateway and a mock HTTP API.
 * The fixture wires the loop's callbacks: running reads an atomic flag, while token and intake go
 * through one mutex shared with the test thread, and the API's gateway-address route decides which
 * mock server the loop connects to. Tests cover the Identify and heartbeat exchange, which
 * dispatches reach intake, resuming after unplanned ends or silence, fresh identification after an
 * invalid session, waiting on a rejected or missing token, and retry and backoff timing. Each test
 * scripts its servers before start; stop requests the jthread's stop and joins it.
 */
#include "engine/discord_bot/gateway_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/mock_http_server.hpp"
#include "support/mock_websocket.hpp"
#include "support/wait_until.hpp"

namespace engine::discord_bot {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::MockHttpServer;
using test_support::MockResponse;
using test_support::MockWebSocketServer;
using test_support::wait_until;
using Clock = std::chrono::steady_clock;

// Builds the gateway's op 10 Hello with the given heartbeat interval in milliseconds.
std::string hello(int interval_ms) { return json{{"op", 10}, {"d", {{"heartbeat_interval", interval_ms}}}}.dump(); }

// Builds an op 0 dispatch with sequence s and event name t; the loop's last seen s is what
// heartbeats and Resume carry.
std::string dispatch(const std::string& name, std::uint64_t sequence, const json& d) {
    return json{{"op", 0}, {"s", sequence}, {"t", name}, {"d", d}}.dump();
}

// A message in channel 555 from author 111; from_bot sets the author's bot flag that the loop
// refuses on.
json message_create(const std::string& content, bool from_bot = false) {
    return {{"id", "1"},
            {"channel_id", "555"},
            {"content", content},
            {"author", {{"id", "111"}, {"username", "ann"}, {"bot", from_bot}}}};
}

// Every wait is shortened to fit the tests, while silence_limit and default_heartbeat stay long
// enough not to interfere unless a test overrides them.
GatewayTimings short_timings() {
    return GatewayTimings{
        .no_token_wait = 20ms,
        .gateway_url_retry = 50ms,
        .connect_retry = 50ms,
        .reconnect_wait = 50ms,
        .invalid_session_wait = 100ms,
        .restart_pause = 20ms,
        .silence_limit = 5s,
        .default_heartbeat = 41'250ms,
        .gateway_url_limit = 2s,
        .connect_limit = 2s,
        .hello_limit = 2s,
        .backoff_start = 150ms,
        .backoff_cap = 600ms,
        .retry_after_cap = 5s,
    };
}

// The loop against a loopback gateway and API, on its own thread.
class GatewayLoopTest : public ::testing::Test {
protected:
    // The callbacks run on the loop thread, so token and taken are only touched under the
    // fixture's mutex.
    GatewayLoopTest() {
        options.timings = short_timings();
        options.api_base = api.base_url();
        options.running = [this] { return running.load(); };
        options.token = [this]() -> std::optional<std::string> {
            std::lock_guard lock(mutex);
            return token;
        };
        options.intake = [this](const std::string& t, DiscordMessage m) {
            std::lock_guard lock(mutex);
            taken.emplace_back(t, std::move(m));
        };
        // By default the address route names the fixture's gateway; tests that use other servers
        // repoint it before start.
        point_api_at(gateway);
    }
    ~GatewayLoopTest() override { stop(); }

    void point_api_at(const MockWebSocketServer& server) {
        api.on("GET", "/api/v10/gateway/bot", MockResponse::json(200, json{{"url", server.url("")}}.dump()));
    }
    void answer_address_requests_with(MockResponse response) {
        // The handler returns the same captured response for every address request, so each retry
        // sees the same failure.
        api.on("GET", "/api/v10/gateway/bot", [response](const test_support::RecordedRequest&) { return response; });
    }
    void start() {
        // start may run again after stop, as the resume cases do once per case; the jthread's stop
        // token gives the loop a second way to end besides running.
        loop = std::jthread([this](std::stop_token stop) { gateway_loop(options, stop); });
    }
    void stop() {
        // Checking joinable lets stop run twice, once from a test and once from the destructor.
        if (loop.joinable()) {
            loop.request_stop();
            loop.join();
        }
    }
    void set_token(std::optional<std::string> value) {
        std::lock_guard lock(mutex);
        token = std::move(value);
    }
    std::vector<std::pair<std::string, DiscordMessage>> taken_messages() {
        std::lock_guard lock(mutex);
        return taken;
    }
    // The frames the gateway got, read as JSON.
    static std::vector<json> frames(const MockWebSocketServer& server) {
        std::vector<json> out;
        for (const auto& m : server.received()) out.push_back(json::parse(m));
        return out;
    }

    MockHttpServer api;
    MockWebSocketServer gateway;
    GatewayLoopOptions options;
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::optional<std::string> token = "T";
    std::vector<std::pair<std::string, DiscordMessage>> taken;
    std::jthread loop;
};

// With a 200 ms interval the loop sends Identify and then an immediate heartbeat with null data,
// since no sequence has been seen; after READY with s=3 a later beat carries 3.
TEST_F(GatewayLoopTest, IdentifiesThenBeatsWithTheLastSequence) {
    gateway.greet_with(hello(200));
    start();
    ASSERT_TRUE(gateway.wait_for_messages(2));
    // The address URL has no query (url("")), so the version and encoding query in the handshake
    // target is added by the loop.
    EXPECT_EQ(gateway.handshakes().at(0).target, "/?v=10&encoding=json");
    auto sent = frames(gateway);
    EXPECT_EQ(sent[0]["op"], 2);
    EXPECT_EQ(sent[0]["d"]["token"], "T");
    EXPECT_EQ(sent[0]["d"]["intents"], 33281);
    EXPECT_EQ(sent[1], json::parse(R"({"op":1,"d":null})"));
    gateway.send_all(dispatch("READY", 3, {{"session_id", "s1"}, {"resume_gateway_url", gateway.url("")}}));
    ASSERT_TRUE(wait_until([&] { return frames(gateway).back() == json::parse(R"({"op":1,"d":3})"); }));
}

// Sent in order: a message before READY, READY, a message from a bot, an empty one, and a real
// one; only the last reaches intake, together with the token the session used.
TEST_F(GatewayLoopTest, TakesMessagesOnlyAfterReadyFromPeopleWithContent) {
    gateway.greet_with(hello(10'000));
    start();
    ASSERT_TRUE(gateway.wait_for_messages(2));
    gateway.send_all(dispatch("MESSAGE_CREATE", 1, message_create("too early")));
    gateway.send_all(dispatch("READY", 2, {{"session_id", "s1"}, {"resume_gateway_url", gateway.url("")}}));
    gateway.send_all(dispatch("MESSAGE_CREATE", 3, message_create("from a bot", true)));
    gateway.send_all(dispatch("MESSAGE_CREATE", 4, message_create("")));
    gateway.send_all(dispatch("MESSAGE_CREATE", 5, message_create("do it")));
    ASSERT_TRUE(wait_until([&] { return !taken_messages().empty(); }));
    std::this_thread::sleep_for(100ms);
    const auto messages = taken_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "T");
    EXPECT_EQ(messages[0].second.content, "do it");
    EXPECT_EQ(messages[0].second.channel_id, "555");
}

// The server asks for a heartbeat with op 1; with a 60-second interval, the third frame within 1 s
// can only be the loop's answer to that request.
TEST_F(GatewayLoopTest, AnswersAHeartbeatRequestAtOnce) {
    gateway.greet_with(hello(60'000));
    start();
    ASSERT_TRUE(gateway.wait_for_messages(2));
    gateway.send_all(R"({"op":1,"d":null})");
    ASSERT_TRUE(gateway.wait_for_messages(3, 1s));
    EXPECT_EQ(frames(gateway)[2]["op"], 1);
}

// Messages sent while the bot reconnects are replayed only to a resumed
// session; a fresh Identify would lose them.
TEST_F(GatewayLoopTest, ResumesOnTheResumeAddressAfterAnUnplannedEnd) {
    // Each case ends the first session a different way: an op 7 reconnect request, a stream
    // dropped without a close, or a close with code 1001.
    struct Case {
        const char* name;
        std::function<void(MockWebSocketServer&)> end_session;
    };
    const Case cases[] = {
        {"reconnect request", [](MockWebSocketServer& s) { s.send_all(R"({"op":7,"d":null})"); }},
        {"dropped stream", [](MockWebSocketServer& s) { s.drop_all(); }},
        {"server close", [](MockWebSocketServer& s) { s.close_all(1001); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MockWebSocketServer first;
        MockWebSocketServer resume;
        first.greet_with(hello(60'000));
        resume.greet_with(hello(60'000));
        // The servers are new for each case, so the address route is repointed before the loop
        // starts again.
        point_api_at(first);
        start();
        ASSERT_TRUE(first.wait_for_messages(2));
        first.send_all(dispatch("READY", 1, {{"session_id", "s1"}, {"resume_gateway_url", resume.url("")}}));
        // GUILD_CREATE with s=5 makes 5 the last sequence, so the Resume must carry 5, not READY's
        // 1.
        first.send_all(dispatch("GUILD_CREATE", 5, json::object()));
        // The sleep lets the loop read the dispatch before the session ends.
        std::this_thread::sleep_for(50ms);
        c.end_session(first);
        // The Resume goes to the resume_gateway_url from READY, with the same version and encoding
        // query as the first connection.
        ASSERT_TRUE(resume.wait_for_messages(1));
        EXPECT_EQ(resume.handshakes().at(0).target, "/?v=10&encoding=json");
        EXPECT_EQ(frames(resume)[0], json::parse(R"({"op":6,"d":{"token":"T","session_id":"s1","seq":5}})"));
        // A replayed message counts: the session is the one READY opened.
        resume.send_all(dispatch("MESSAGE_CREATE", 6, message_create("sent meanwhile")));
        ASSERT_TRUE(wait_until([&] { return !taken_messages().empty(); }));
        // taken is cleared without the lock only after stop has joined the loop thread, so intake
        // cannot run concurrently.
        stop();
        taken.clear();
    }
}

TEST_F(GatewayLoopTest, SilenceEndsTheSessionAndResumes) {
    // The mock never sends anything after Hello, so with a 300 ms silence limit the loop ends the
    // session and resumes at the READY resume address.
    options.timings.silence_limit = 300ms;
    MockWebSocketServer resume;
    resume.greet_with(hello(60'000));
    gateway.greet_with(hello(60'000));
    start();
    ASSERT_TRUE(gateway.wait_for_messages(2));
    gateway.send_all(dispatch("READY", 4, {{"session_id", "s1"}, {"resume_gateway_url", resume.url("")}}));
    ASSERT_TRUE(resume.wait_for_messages(1, 3s));
    EXPECT_EQ(frames(resume)[0]["op"], 6);
}

// After op 9 with d false, the new connection comes no sooner than invalid_session_wait plus
// reconnect_wait (100 + 50 ms), and its first frame, index 2 after the first session's Identify
// and heartbeat, is a fresh Identify.
TEST_F(GatewayLoopTest, InvalidSessionIdentifiesAfreshAfterBothWaits) {
    gateway.greet_with(hello(60'000));
    start();
    ASSERT_TRUE(gateway.wait_for_messages(2));
    gateway.send_all(dispatch("READY", 1, {{"session_id", "s1"}, {"resume_gateway_url", gateway.url("")}}));
    std::this_thread::sleep_for(50ms);
    const auto sent_at = Clock::now();
    gateway.send_all(R"({"op":9,"d":false})");
    ASSERT_TRUE(gateway.wait_for_connections(2));
    EXPECT_GE(Clock::now() - sent_at, options.timings.invalid_session_wait + options.timings.reconnect_wait);
    ASSERT_TRUE(gateway.wait_for_messages(3));
    EXPECT_EQ(frames(gateway)[2]["op"], 2);
}

// After the gateway closes with 4004, the loop makes no new connection for 300 ms while the token
// is unchanged; once the token callback returns "T2", it connects and identifies with it.
TEST_F(GatewayLoopTest, ARejectedTokenWaitsForAnotherToken) {
    gateway.greet_with(hello(60'000));
    start();
    ASSERT_TRUE(gateway.wait_for_messages(1));
    gateway.close_all(4004);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(gateway.handshakes().size(), 1u);
    set_token("T2");
    ASSERT_TRUE(gateway.wait_for_connections(2));
    std::vector<std::string> identified;
    ASSERT_TRUE(wait_until([&] {
        identified.clear();
        for (const auto& frame : frames(gateway))
            if (frame["op"] == 2) identified.push_back(frame["d"]["token"]);
        return identified.size() == 2;
    }));
    EXPECT_EQ(identified, (std::vector<std::string>{"T", "T2"}));
}

TEST_F(GatewayLoopTest, GatewayAddressFailuresAreLoggedAndRetried) {
    test_support::LogCapture log(core::logger_for("Vestrel::engine::discord_bot"));
    // Every address request is answered with 401, so the loop must log the failure with the
    // status, the body and the gateway_url_retry wait of 0.05 s, then ask again.
    answer_address_requests_with(MockResponse::json(401, R"({"message": "401: Unauthorized", "code": 0})"));
    start();
    const bool retried = api.wait_for_requests(2);
    stop();  // the loop logs into `log`, which ends before the fixture does
    ASSERT_TRUE(retried);
    EXPECT_EQ(api.requests()[0].header("Authorization"), "Bot T");
    EXPECT_TRUE(log.contains(
        "warning [DiscordBot] Failed to get gateway URL: Discord API returned 401 Unauthorized — check your bot "
        "token. Body: {\"message\": \"401: Unauthorized\", \"code\": 0} — retrying in 0.05s"));
    // No log line may contain the authorization header value.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Bot T"), std::string::npos) << line;
}

TEST_F(GatewayLoopTest, ARateLimitedAddressRequestWaitsItsRetryAfter) {
    // With 429 and a retry_after of 0.4 s, the second request comes at least 350 ms after the
    // first, well past the 50 ms gateway_url_retry, so the wait comes from retry_after.
    answer_address_requests_with(
        MockResponse::json(429, R"({"message":"You are being rate limited.","retry_after":0.4,"global":false})"));
    start();
    ASSERT_TRUE(api.wait_for_requests(1));
    const auto first = Clock::now();
    ASSERT_TRUE(api.wait_for_requests(2));
    EXPECT_GE(Clock::now() - first, 350ms);
}

TEST_F(GatewayLoopTest, ABadHelloBacksOffLongerEachTime) {
    // Every connection is greeted with op 11 instead of a Hello; the gaps between connections grow
    // from backoff_start to twice it (150 ms, then 300 ms), with 20 ms of slack for timer jitter.
    gateway.greet_with(R"({"op":11})");
    start();
    std::vector<Clock::time_point> connected;
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(gateway.wait_for_connections(n, 3s));
        connected.push_back(Clock::now());
    }
    EXPECT_GE(connected[1] - connected[0], options.timings.backoff_start - 20ms);
    EXPECT_GE(connected[2] - connected[1], 2 * options.timings.backoff_start - 20ms);
    EXPECT_TRUE(gateway.received().empty());  // no Identify on a bad Hello
}

TEST_F(GatewayLoopTest, WaitsForATokenAndStopsWhenNotRunning) {
    // With no token the loop makes no API request at all; once a token is set it connects and
    // identifies.
    set_token(std::nullopt);
    gateway.greet_with(hello(60'000));
    start();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(api.request_count(), 0u);
    set_token("T");
    ASSERT_TRUE(gateway.wait_for_messages(1));
    // After running turns false, the frame from the gateway wakes the loop, which closes its
    // connection and returns without a stop request, so joining directly must not hang.
    running = false;
    gateway.send_all(R"({"op":11})");
    ASSERT_TRUE(wait_until([&] { return gateway.open_connections() == 0; }));
    loop.join();
}

}  // namespace
}  // namespace engine::discord_bot
