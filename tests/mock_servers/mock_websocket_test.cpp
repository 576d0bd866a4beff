/*
 * Drives the mock WebSocket server and the test client against each other. The cases cover an echo
 * through an on_message handler and server pushes and closes sent to every connected client. They
 * also cover a client-side close after a receive that times out, and connecting when nothing
 * listens. Each test builds its own server, which records the messages and handshakes it receives.
 */
#include "support/mock_websocket.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using test_support::MockWebSocketServer;
using test_support::WebSocketTestClient;

TEST(MockWebSocket, EchoRoundTrip) {
    MockWebSocketServer server;
    // Whatever the handler returns is sent back to the sender; the "echo:" prefix lets the test
    // tell a reply from the message it sent.
    server.on_message([](const std::string& m) { return std::optional<std::string>("echo:" + m); });
    WebSocketTestClient client;
    ASSERT_TRUE(client.connect(server.url("/gateway?v=10")).has_value());

    client.send("hello");
    client.send(R"({"op":1})");

    EXPECT_EQ(client.receive(), "echo:hello");
    EXPECT_EQ(client.receive(), R"(echo:{"op":1})");
    // received() keeps the client's messages in the order they arrived.
    EXPECT_EQ(server.received(), (std::vector<std::string>{"hello", R"({"op":1})"}));
    ASSERT_EQ(server.handshakes().size(), 1u);
    EXPECT_EQ(server.handshakes()[0].target, "/gateway?v=10");
    // The handshake header is looked up here by its lowercase name.
    EXPECT_EQ(server.handshakes()[0].header("upgrade"), "websocket");
}

TEST(MockWebSocket, ServerPushesAndCloses) {
    MockWebSocketServer server;
    WebSocketTestClient first, second;
    ASSERT_TRUE(first.connect(server.url()).has_value());
    ASSERT_TRUE(second.connect(server.url()).has_value());
    // Waiting until the server holds both connections keeps send_all from going out before the
    // second client is registered.
    ASSERT_TRUE(server.wait_for_connections(2));

    server.send_all("tick");
    EXPECT_EQ(first.receive(), "tick");
    EXPECT_EQ(second.receive(), "tick");

    server.close_all(4004);
    for (auto* client : {&first, &second}) {
        // After the close, receive returns no message within the two seconds, and the client
        // reports the code the server sent.
        EXPECT_EQ(client->receive(2s), std::nullopt);
        EXPECT_TRUE(client->closed());
        EXPECT_EQ(client->close_code(), 4004);
    }
}

TEST(MockWebSocket, ClientClosesAndSilenceTimesOut) {
    MockWebSocketServer server;
    WebSocketTestClient client;
    ASSERT_TRUE(client.connect(server.url()).has_value());

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.receive(100ms), std::nullopt);
    // The two-second bound checks that the 100 ms receive returned at its timeout instead of
    // hanging.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(client.closed());
    EXPECT_EQ(client.close_code(), std::nullopt);

    client.close();
    EXPECT_EQ(client.receive(2s), std::nullopt);
    EXPECT_TRUE(client.closed());
}

TEST(MockWebSocket, ConnectFailsWithoutAServer) {
    std::string url;
    {
        // The server is destroyed at the end of this scope, so its URL now names a port with
        // nothing listening.
        MockWebSocketServer gone;
        url = gone.url();
    }
    WebSocketTestClient client;
    EXPECT_FALSE(client.connect(url, 2s).has_value());
    // A host under the .invalid domain never resolves, so this connect fails too.
    EXPECT_FALSE(client.connect("ws://example.invalid/").has_value());
}

}  // namespace
