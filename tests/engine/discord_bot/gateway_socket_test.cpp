/*
 * Tests gateway address parsing and the GatewaySocket client against mock servers.
 * read_gateway_address splits a URL into a secure flag, host, port and target; GatewaySocket::open
 * connects under SocketLimits; send writes one whole text frame; and next waits up to a timeout,
 * or until its stop token fires, and reports one SocketEvent: text, silence, a close with its
 * code, an end, a failure or a stop.
 */
#include "engine/discord_bot/gateway_socket.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "support/mock_websocket.hpp"

namespace engine::discord_bot {
namespace {

using namespace std::chrono_literals;
using test_support::MockWebSocketServer;
using Kind = SocketEvent::Kind;

// Any failure is reported through EXPECT and gives nullptr, so callers ASSERT on the pointer
// before using it.
std::unique_ptr<GatewaySocket> open_plain(const MockWebSocketServer& server, SocketLimits limits = {}) {
    auto address = read_gateway_address(server.url("/?v=10&encoding=json"));
    EXPECT_TRUE(address) << address.error();
    auto socket = GatewaySocket::open(*address, limits, {});
    EXPECT_TRUE(socket) << socket.error();
    return socket ? std::move(*socket) : nullptr;
}

TEST(GatewayAddress, AcceptsSecureAnywhereAndPlainOnLoopbackOnly) {
    struct Case {
        const char* url;
        bool accepted;
        bool secure;
        const char* host;
        const char* port;
        const char* target;
    };
    // wss defaults to port 443 and ws to port 80, no path gives target "/", and a fragment is
    // dropped; plain ws is accepted only for loopback hosts, and https, user info and an empty
    // host are refused.
    const Case cases[] = {
        {"wss://gateway.example/?v=10&encoding=json", true, true, "gateway.example", "443", "/?v=10&encoding=json"},
        {"wss://gateway.example:8443", true, true, "gateway.example", "8443", "/"},
        {"ws://127.0.0.1:9000/?v=10", true, false, "127.0.0.1", "9000", "/?v=10"},
        {"ws://localhost/x#frag", true, false, "localhost", "80", "/x"},
        {"ws://gateway.example/?v=10", false},
        {"https://gateway.example", false},
        {"wss://user@gateway.example", false},
        {"wss://", false},
    };
    for (const auto& c : cases) {
        const auto address = read_gateway_address(c.url);
        ASSERT_EQ(address.has_value(), c.accepted) << c.url;
        if (!c.accepted) continue;
        EXPECT_EQ(address->secure, c.secure) << c.url;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
        EXPECT_EQ(address->target, c.target) << c.url;
    }
}

TEST(GatewaySocket, ExchangesTextFramesAndSeesTheCloseCode) {
    MockWebSocketServer server;
    server.on_message([](const std::string& m) { return "echo " + m; });
    auto socket = open_plain(server);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(server.wait_for_connections(1));
    EXPECT_EQ(server.handshakes().at(0).target, "/?v=10&encoding=json");
    ASSERT_TRUE(socket->send("hi"));
    auto event = socket->next(5s, {});
    EXPECT_EQ(event.kind, Kind::Text);
    EXPECT_EQ(event.text, "echo hi");
    // Nothing arriving within the timeout gives Silent, and the socket stays usable: the later
    // close is still seen.
    EXPECT_EQ(socket->next(50ms, {}).kind, Kind::Silent);
    server.close_all(4004);
    event = socket->next(5s, {});
    EXPECT_EQ(event.kind, Kind::Closed);
    EXPECT_EQ(event.close_code, 4004);
}

TEST(GatewaySocket, ADroppedStreamEndsWithoutACloseCode) {
    MockWebSocketServer server;
    auto socket = open_plain(server);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(server.wait_for_connections(1));
    // A drop without a close handshake gives Ended or Failed with no close code; either is
    // accepted.
    server.drop_all();
    const auto event = socket->next(5s, {});
    EXPECT_TRUE(event.kind == Kind::Ended || event.kind == Kind::Failed) << static_cast<int>(event.kind);
}

// Heartbeats and answers come from different places; their frames must never
// interleave on the wire.
TEST(GatewaySocket, ConcurrentSendsArriveWhole) {
    MockWebSocketServer server;
    auto socket = open_plain(server);
    ASSERT_TRUE(socket);
    // Four threads each send 50 frames of 3002 bytes ("t:" plus 3000 x's); every received frame
    // must be exactly 3002 bytes and all four prefixes must appear. The inner scope joins all
    // senders before the count is awaited.
    constexpr int kThreads = 4, kEach = 50;
    {
        std::vector<std::jthread> senders;
        for (int t = 0; t < kThreads; ++t)
            senders.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) EXPECT_TRUE(socket->send(std::to_string(t) + ":" + std::string(3000, 'x')));
            });
    }
    ASSERT_TRUE(server.wait_for_messages(kThreads * kEach));
    std::set<std::string> distinct;
    for (const auto& m : server.received()) {
        EXPECT_EQ(m.size(), 3002u);
        distinct.insert(m.substr(0, 2));
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads));
}

TEST(GatewaySocket, AMessageOverTheCapFailsTheRead) {
    MockWebSocketServer server;
    // With a 1024-byte cap, a 2048-byte message makes the read fail rather than return text.
    auto socket = open_plain(server, SocketLimits{.max_message_bytes = 1024});
    ASSERT_TRUE(socket);
    ASSERT_TRUE(server.wait_for_connections(1));
    server.send_all(std::string(2048, 'x'));
    EXPECT_EQ(socket->next(5s, {}).kind, Kind::Failed);
}

TEST(GatewaySocket, AStopEndsTheWait) {
    MockWebSocketServer server;
    auto socket = open_plain(server);
    ASSERT_TRUE(socket);
    std::stop_source stop;
    // A stop requested from another thread after 50 ms ends a 10 s wait with Stopped; the 5 s
    // bound shows the full timeout was not waited out.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(socket->next(10s, stop.get_token()).kind, Kind::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(GatewaySocket, RefusesACertificateItCannotTrust) {
    // The client does not trust the test server's certificate, so open fails during TLS and the
    // server records no WebSocket handshake.
    MockWebSocketServer server(test_support::SocketSecurity::tls);
    const auto address = read_gateway_address(server.url("/?v=10"));
    ASSERT_TRUE(address);
    ASSERT_TRUE(address->secure);
    const auto socket = GatewaySocket::open(*address, {.connect = 5s}, {});
    ASSERT_FALSE(socket);
    EXPECT_NE(socket.error().find("certificate verify failed"), std::string::npos) << socket.error();
    EXPECT_EQ(server.handshakes().size(), 0u);
}

TEST(GatewaySocket, ConnectingEndsAtItsLimit) {
    // The TCP connect succeeds; the upgrade request is never answered.
    test_support::MockHttpServer server;
    // The connect limit also covers the upgrade handshake: the server accepts the connection but
    // never answers, and open gives "timed out" well within 3 s.
    server.on("GET", "/", test_support::MockResponse::with_fault(test_support::Fault::stall_before_headers));
    const auto address = read_gateway_address("ws://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_TRUE(address);
    const auto started = std::chrono::steady_clock::now();
    const auto socket = GatewaySocket::open(*address, {.connect = 300ms}, {});
    ASSERT_FALSE(socket);
    EXPECT_EQ(socket.error(), "timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace engine::discord_bot
