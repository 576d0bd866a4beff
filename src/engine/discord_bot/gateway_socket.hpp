#pragma once
// One gateway WebSocket connection with an I/O thread of its own. Frames are
// read continuously into an inbox that `next` takes from; frames go out one at a
// time through one outbox, so frames from different callers never interleave.
// wss:// uses TLS with the server name sent and the certificate and host name
// verified against the system's trusted roots.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "core/result.hpp"
#include "engine/discord_bot/gateway_address.hpp"

namespace engine::discord_bot {

struct SocketEvent {
    enum class Kind {
        Text,     // a text frame (binary frames are skipped)
        Closed,   // the peer's close frame
        Ended,    // the stream ended without a close frame
        Failed,   // a read error
        Silent,   // nothing within the time limit
        Stopped,  // the stop token was requested
    };
    Kind kind = Kind::Silent;
    std::string text;              // Text: the frame; Failed: the error
    std::uint16_t close_code = 0;  // Closed: the peer's code
};

struct SocketLimits {
    // Name resolution, TCP, TLS and the upgrade together.
    std::chrono::milliseconds connect{15'000};
    // One frame written.
    std::chrono::milliseconds send{10'000};
    // The largest message taken; a larger one fails the read.
    std::size_t max_message_bytes = 16 * 1024 * 1024;
};

class GatewaySocket {
public:
    // Connects within `limits.connect`; a stop request ends the attempt.
    static core::Result<std::unique_ptr<GatewaySocket>> open(const GatewayAddress& address, const SocketLimits& limits,
                                                             std::stop_token stop);
    // Drops the connection without a close frame.
    ~GatewaySocket();
    GatewaySocket(const GatewaySocket&) = delete;
    GatewaySocket& operator=(const GatewaySocket&) = delete;

    // The next event; Silent when none came within `limit`.
    SocketEvent next(std::chrono::milliseconds limit, std::stop_token stop);
    // Writes one text frame; any thread.
    core::Result<void> send(std::string text);

    struct Impl;

private:
    explicit GatewaySocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::discord_bot
