// The bridge server on 127.0.0.1 with a port of its own, driven by WebSocket
// clients: pairing, the guard against guessing, the limits on unpaired
// connections, broadcasts and leaving.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/remote_bridge/bridge_server.hpp"
#include "engine/remote_bridge/module_log.hpp"
#include "remote_bridge/bridge_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_websocket.hpp"

namespace bridge_test {
namespace {

namespace bridge = engine::remote_bridge;
using json = nlohmann::json;
using namespace std::chrono_literals;
using test_support::WebSocketTestClient;

// Starts a real bridge server on a loopback address and drives it with WebSocket clients; the
// helpers below connect, pair, and poll client counts and window events.
class BridgeServer : public BridgeFixture {
protected:
    // Port 0 lets the system choose a free port, which is read back through state.get_port.
    // ASSERT_TRUE in this helper returns only from the helper.
    void start(bridge::BridgeLimits limits = {}, const std::string& listen = "127.0.0.1:0") {
        auto started = bridge::start_bridge_server(app, state, {.listen = listen, .limits = limits});
        ASSERT_TRUE(started) << started.error();
        address = started->address;
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(state.get_port()) + "/"; }

    // A connected client (not paired), from `source` when given.
    std::unique_ptr<WebSocketTestClient> connect(const std::string& source = {}) {
        auto client = std::make_unique<WebSocketTestClient>();
        auto connected = client->connect(url(), 5s, source);
        // EXPECT rather than ASSERT, so a failed connect still hands back the client and the test
        // decides what follows.
        EXPECT_TRUE(connected) << connected.error();
        return client;
    }

    static std::optional<json> receive(WebSocketTestClient& client, std::chrono::milliseconds limit = 5s) {
        auto text = client.receive(limit);
        if (!text) return std::nullopt;
        return json::parse(*text);
    }

    static std::optional<json> auth(WebSocketTestClient& client, const std::string& code) {
        client.send(json{{"type", "auth"}, {"pairing_code", code}}.dump());
        return receive(client);
    }

    // True when the offered code paired a new client from `source`.
    bool pairs(const std::string& code, const std::string& source = {}) {
        auto client = connect(source);
        auto answer = auth(*client, code);
        // No answer at all, as when the server closes the connection, counts as not paired.
        return answer && answer->at("payload").at("success") == true;
    }

    std::unique_ptr<WebSocketTestClient> paired(const std::string& source = {}) {
        auto client = connect(source);
        auto answer = auth(*client, state.get_pairing_code());
        EXPECT_TRUE(answer && answer->at("payload") == (json{{"success", true}}));
        return client;
    }

    // The connection ends without another message.
    static bool ends(WebSocketTestClient& client) { return !client.receive(3s) && client.closed(); }

    // The window's events come right after the client's answer.
    bool wait_for_events(std::size_t count) {
        // Polls every 10 ms for at most 500 rounds, about 5 s.
        for (int i = 0; i < 500 && recorded.all().size() < count; ++i) std::this_thread::sleep_for(10ms);
        return recorded.all().size() >= count;
    }

    bool wait_for_clients(std::uint32_t count) {
        for (int i = 0; i < 500 && state.get_connected_clients() != count; ++i) std::this_thread::sleep_for(10ms);
        return state.get_connected_clients() == count;
    }

    std::string address;
};

TEST_F(BridgeServer, PairsByTheCodeAlone) {
    start();
    const std::string code = state.get_pairing_code();
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        std::string name;
        std::vector<json> frames;
        std::optional<json> answer;  // none: no auth_result at all
    };
    const json success = {{"success", true}};
    const json invalid = {{"error", "Invalid pairing code"}, {"success", false}};
    // The code matches regardless of case but not with padding or at another length. An auth frame
    // with no code or a null code gets no reply and leaves the connection open, so the right code
    // sent later still pairs. A ping before pairing gets no auth_result, and the connection ends.
    const std::vector<Case> cases = {
        {"right code", {{{"type", "auth"}, {"pairing_code", code}}}, success},
        {"lower case", {{{"type", "auth"}, {"pairing_code", lower}}}, success},
        {"padded", {{{"type", "auth"}, {"pairing_code", " " + code}}}, invalid},
        {"other length", {{{"type", "auth"}, {"pairing_code", code.substr(0, 5)}}}, invalid},
        {"no code, then the code",
         {{{"type", "auth"}}, {{"type", "auth"}, {"pairing_code", nullptr}}, {{"type", "auth"}, {"pairing_code", code}}},
         success},
        {"ping first", {{{"type", "ping"}}}, std::nullopt},
    };
    int source = 10;
    // Paired clients stay connected, so each case sees only its own events.
    std::vector<std::unique_ptr<WebSocketTestClient>> kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clients_before = state.get_connected_clients();
        const auto events_before = recorded.all().size();
        kept.push_back(connect("127.0.0." + std::to_string(source++)));
        auto& client = kept.back();
        for (const auto& frame : c.frames) client->send(frame.dump());
        if (!c.answer) {
            EXPECT_TRUE(ends(*client));
            continue;
        }
        auto answer = receive(*client);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->at("type"), "auth_result");
        EXPECT_EQ(answer->at("payload"), *c.answer);
        // A pairing raises the client count by one and sends the window two events: client
        // connected with the new count, then status.
        if (c.answer == success) {
            EXPECT_TRUE(wait_for_clients(clients_before + 1));
            ASSERT_TRUE(wait_for_events(events_before + 2));
            const auto events = recorded.all();
            EXPECT_EQ(events[events_before].name, "remote_bridge_client_connected");
            EXPECT_EQ(events[events_before].payload.at("connected_clients"), clients_before + 1);
            EXPECT_EQ(events[events_before + 1].name, "remote_bridge_status");
        } else {
            EXPECT_TRUE(ends(*client)) << "one auth_result, then the close";
            EXPECT_EQ(state.get_connected_clients(), clients_before);
            EXPECT_EQ(recorded.all().size(), events_before) << "the window sees nothing";
        }
    }
}

TEST_F(BridgeServer, FiveFailuresLockAnAddressOutForFifteenMinutes) {
    test_support::ScopedManualClock clock;
    start();
    log.emplace(bridge::logger());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(pairs("WRONG1", "127.0.0.2"));
    const std::string code = state.get_pairing_code();
    auto refused = connect("127.0.0.2");
    auto answer = auth(*refused, code);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("payload").at("success"), false);
    EXPECT_NE(answer->at("payload").at("error").get<std::string>().find("locked"), std::string::npos);
    EXPECT_TRUE(ends(*refused));
    EXPECT_TRUE(pairs(code, "127.0.0.3")) << "other addresses pair on";
    // At 14 minutes the address is still locked; one more minute, 15 in all, lifts the lock.
    clock->advance(14min);
    EXPECT_FALSE(pairs(code, "127.0.0.2"));
    clock->advance(1min);
    EXPECT_TRUE(pairs(code, "127.0.0.2"));
    // No log line may contain the wrong code that was offered.
    for (const auto& line : log->lines()) EXPECT_EQ(line.find("WRONG1"), std::string::npos) << line;
}

TEST_F(BridgeServer, TwentyFailuresInAllPauseEveryPairingForAMinute) {
    test_support::ScopedManualClock clock;
    start();
    for (int address = 2; address <= 6; ++address)
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(pairs("WRONG1", "127.0.0." + std::to_string(address)));
    const std::string code = state.get_pairing_code();
    EXPECT_FALSE(pairs(code, "127.0.0.7"));
    clock->advance(1min);
    EXPECT_TRUE(pairs(code, "127.0.0.7"));
}

TEST_F(BridgeServer, ASuccessClearsItsAddressCount) {
    test_support::ScopedManualClock clock;
    start();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(pairs("WRONG1"));
    EXPECT_TRUE(pairs(state.get_pairing_code()));
    // Without the reset after the success, eight failures from the default address would pass the
    // lock of five, and the last pairing would fail.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(pairs("WRONG1"));
    EXPECT_TRUE(pairs(state.get_pairing_code()));
}

TEST_F(BridgeServer, ANewCodeRefusesTheOldOneAndLeavesPairedClientsPaired) {
    start();
    const std::string old_code = state.get_pairing_code();
    auto client = paired();
    // Regenerating until the code differs guards against drawing the old code again.
    std::string fresh = state.regenerate_pairing_code();
    while (fresh == old_code) fresh = state.regenerate_pairing_code();
    EXPECT_FALSE(pairs(old_code));
    EXPECT_TRUE(pairs(fresh));
    client->send(R"({"type":"ping"})");
    auto pong = receive(*client);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->at("type"), "pong");
}

TEST_F(BridgeServer, APairingDeadlineAndAFrameSizeCapCloseConnections) {
    // The limits here are a 300 ms pairing deadline and a 1024-byte frame cap. A silent client is
    // closed, and a 2000-character auth frame closes an unpaired client. A paired client survives
    // 400 ms but is closed by an oversize frame, bringing the count back to zero.
    start({.pairing_deadline = 300ms, .max_unpaired = 8, .max_frame_bytes = 1024});
    auto silent = connect();
    EXPECT_TRUE(ends(*silent)) << "no pairing within the deadline";

    auto big_before_pairing = connect();
    big_before_pairing->send(json{{"type", "auth"}, {"pairing_code", std::string(2000, 'A')}}.dump());
    EXPECT_TRUE(ends(*big_before_pairing));

    auto client = paired();
    std::this_thread::sleep_for(400ms);
    client->send(R"({"type":"ping"})");
    ASSERT_TRUE(receive(*client)) << "a paired client outlives the deadline";
    client->send(json{{"type", "ping"}, {"payload", std::string(2000, 'x')}}.dump());
    EXPECT_TRUE(ends(*client));
    EXPECT_TRUE(wait_for_clients(0));
}

TEST_F(BridgeServer, TheNinthUnpairedConnectionIsClosed) {
    start();
    std::vector<std::unique_ptr<WebSocketTestClient>> waiting;
    // With the default limits, eight unpaired connections are held and the ninth is closed during
    // its handshake; pairing one of the eight frees a place for a new one.
    for (int i = 0; i < 8; ++i) waiting.push_back(connect());
    WebSocketTestClient ninth;
    EXPECT_FALSE(ninth.connect(url(), 5s)) << "closed before its handshake";
    auto answer = auth(*waiting.front(), state.get_pairing_code());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("payload").at("success"), true);
    EXPECT_TRUE(pairs(state.get_pairing_code())) << "a paired connection frees its place";
}

TEST_F(BridgeServer, BroadcastsReachEveryClientAndWaitForOneThatPairsLater) {
    start();
    auto first = paired();
    auto second = paired();
    auto later = connect();
    // The unpaired later client is sent nothing yet; after its auth_result it receives both events
    // in publish order.
    state.broadcast_event(bridge::BridgeEvent::make("task_started", {{"task_description", "one"}}));
    state.broadcast_event(bridge::BridgeEvent::make("task_completed", {{"automation_id", 1}}));
    for (auto* client : {first.get(), second.get()}) {
        auto one = receive(*client);
        auto two = receive(*client);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(one->at("type"), "task_started");
        EXPECT_EQ(two->at("type"), "task_completed");
    }
    auto answer = auth(*later, state.get_pairing_code());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("type"), "auth_result");
    auto one = receive(*later);
    auto two = receive(*later);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->at("payload").at("task_description"), "one");
    EXPECT_EQ(two->at("type"), "task_completed");
}

TEST_F(BridgeServer, ASenderNeverWaitsForAReaderThatDoesNotRead) {
    start();
    auto client = paired();
    auto idle = state.subscribe();
    for (int i = 0; i < 300; ++i)
        state.broadcast_event(bridge::BridgeEvent::make("status_update", {{"n", i}}));
    auto oldest = idle->next();
    ASSERT_TRUE(oldest);
    // The idle subscriber never reads, and the oldest event it can still get is n = 44, so the
    // last 256 of the 300 are kept.
    EXPECT_EQ(json::parse(*oldest).at("payload").at("n"), 300 - 256) << "the idle reader skips to the oldest kept";
    int last = -1;
    // Only rising n is required, so a client that falls behind may skip events but never sees them
    // out of order; the loop still needs n = 299 to arrive.
    while (last < 299) {
        auto event = receive(*client);
        ASSERT_TRUE(event) << "after " << last;
        const int n = event->at("payload").at("n");
        EXPECT_GT(n, last);
        last = n;
    }
}

TEST_F(BridgeServer, PairedClientsSendCommandsAndKeepTheirConnectionOnBadFrames) {
    start();
    auto client = paired();
    // After pairing, non-JSON text, the unknown type "PING" and a repeated auth get no reply and
    // do not close the connection. Only the ping is answered, with an empty object payload even
    // though it sent one.
    client->send("not json");
    client->send(R"({"type":"PING"})");
    client->send(R"({"type":"auth","pairing_code":"whatever"})");
    client->send(R"({"type":"ping","payload":{"x":1}})");
    auto pong = receive(*client);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->at("type"), "pong");
    EXPECT_EQ(pong->at("payload"), json::object());
    EXPECT_EQ(state.get_connected_clients(), 1u);
}

TEST_F(BridgeServer, LeavingTellsTheWindowThenEndsTheSession) {
    start();
    log.emplace(bridge::logger());
    auto client = paired();
    auto other = paired();
    // Two pairings give four events: connected and status for each.
    ASSERT_TRUE(wait_for_events(4)) << "connected and status, twice";
    bool session_ended_before_event = true;
    // The listener records whether "Session ended" was already logged when the disconnect event
    // fired. Its destructor unlistens before the captured locals go out of scope.
    struct Listening {
        core::AppHandle& events;
        core::AppHandle::ListenerId id;
        ~Listening() { events.unlisten(id); }
    } listening{events, events.listen("remote_bridge_client_disconnected", [&](const json&) {
                    session_ended_before_event = log->contains("Session ended");
                })};
    const auto before = recorded.all().size();
    client->close();
    ASSERT_TRUE(wait_for_clients(1));
    // Waits up to 3 s for the log line, since the session may end after the client count has
    // dropped.
    for (int i = 0; i < 300 && !log->contains("Session ended"); ++i) std::this_thread::sleep_for(10ms);
    const auto events_after = recorded.all();
    ASSERT_EQ(events_after.size(), before + 2) << "the other client stays";
    EXPECT_EQ(events_after[before].name, "remote_bridge_client_disconnected");
    EXPECT_EQ(events_after[before].payload.at("connected_clients"), 1);
    EXPECT_EQ(events_after[before + 1].name, "remote_bridge_status");
    EXPECT_EQ(events_after[before + 1].payload.at("connected_clients"), 1);
    // The window hears of the disconnect before the session-ended line is logged.
    EXPECT_FALSE(session_ended_before_event);
    EXPECT_TRUE(log->contains("info [RemoteBridge] Session ended for 127.0.0.1:"));
}

TEST_F(BridgeServer, BindsTheConfiguredAddressOnceAndReportsAFailedBind) {
    start({}, "127.0.0.2:0");
    EXPECT_EQ(address, "127.0.0.2:" + std::to_string(state.get_port()));
    EXPECT_TRUE(state.is_running());
    EXPECT_EQ(recorded.named("remote_bridge_status").back().payload.at("running"), true);
    // A second start on the same state reports already_running instead of binding again, even for
    // another address.
    auto again = bridge::start_bridge_server(app, state, {.listen = "127.0.0.1:0"});
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->already_running);

    bridge::BridgeState other;
    const std::string port = std::to_string(state.get_port());
    // A separate state binding the port already in use fails with the bind error and stays not
    // running, and the last status event carries running false and that error.
    auto taken = bridge::start_bridge_server(app, other, {.listen = "127.0.0.2:" + port});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "Failed to bind to port " + port + ": Address already in use");
    EXPECT_FALSE(other.is_running());
    EXPECT_EQ(recorded.named("remote_bridge_status").back().payload,
              (json{{"running", false}, {"error", taken.error()}}));
}

}  // namespace
}  // namespace bridge_test
