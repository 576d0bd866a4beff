#pragma once
// Loopback WebSocket endpoints for tests: a server that plays a remote gateway
// (records the handshakes and the messages it gets, answers through a scripted
// reply, pushes messages on demand) and a client that drives the program's own
// WebSocket servers. Both run their socket work on a thread of their own, so the
// calls below may come from any thread. Messages are text frames.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "support/mock_http_server.hpp"

namespace test_support {

// A tls server speaks wss:// with a self-signed certificate for 127.0.0.1, which
// a verifying client refuses.
enum class SocketSecurity { plain, tls };

class MockWebSocketServer {
public:
    // What to send back for a received message; nullopt sends nothing.
    using Reply = std::function<std::optional<std::string>(const std::string& message)>;

    // Listens on 127.0.0.1 with a random port.
    explicit MockWebSocketServer(SocketSecurity security = SocketSecurity::plain);
    ~MockWebSocketServer();
    MockWebSocketServer(const MockWebSocketServer&) = delete;
    MockWebSocketServer& operator=(const MockWebSocketServer&) = delete;

    std::uint16_t port() const;
    // "ws://127.0.0.1:<port><target>" ("wss://" for tls)
    std::string url(const std::string& target = "/") const;

    // Sets the reply for messages received from now on (none by default).
    void on_message(Reply reply);
    // Sends `message` first on every connection upgraded from now on (a
    // gateway's greeting); empty sends nothing.
    void greet_with(std::string message);
    // Sends `message` to every open connection.
    void send_all(const std::string& message);
    // Closes every open connection with a close frame carrying `code` (1000 is a
    // normal close; services use their own codes, such as 4004, to refuse).
    void close_all(std::uint16_t code = 1000);
    // Ends every open connection's TCP stream without a close frame.
    void drop_all();
    // Connections upgraded and not ended yet.
    std::size_t open_connections() const;

    // The upgrade requests, in order of arrival.
    std::vector<RecordedRequest> handshakes() const;
    // Messages from all connections, in order of arrival.
    std::vector<std::string> received() const;
    bool wait_for_connections(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    bool wait_for_messages(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class WebSocketTestClient {
public:
    WebSocketTestClient();
    ~WebSocketTestClient();
    WebSocketTestClient(const WebSocketTestClient&) = delete;
    WebSocketTestClient& operator=(const WebSocketTestClient&) = delete;

    // Opens "ws://127.0.0.1:<port>/<target>" (loopback addresses only), from
    // `source_address` when given (another loopback address such as 127.0.0.2
    // plays another machine).
    core::Result<void> connect(const std::string& url, std::chrono::milliseconds limit = std::chrono::seconds(5),
                               const std::string& source_address = {});
    void send(const std::string& message);
    // The next received message; nullopt when none came within `limit` or the
    // connection is closed and everything received was taken.
    std::optional<std::string> receive(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Sends a normal close frame.
    void close();
    // Whether the connection has ended (either side closed it).
    bool closed() const;
    // The code of the peer's close frame, once one arrived.
    std::optional<std::uint16_t> close_code() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace test_support
