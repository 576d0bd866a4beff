#pragma once
// One short WebSocket conversation with a browser's debugging endpoint on this
// machine: connect, send one text message, optionally read until the reply,
// close. Everything, the connect included, ends within the time limit.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::browser_console {

// Host, port and target of a ws:// address on the loopback interface; none for
// anything else.
struct LoopbackSocketAddress {
    std::string host;
    std::string port;
    std::string target;
};
std::optional<LoopbackSocketAddress> loopback_socket_address(std::string_view url);

struct CdpExchange {
    LoopbackSocketAddress address;
    std::string message;
    // Picks the reply among the messages received; none: no reply is awaited.
    std::function<bool(std::string_view message)> is_reply;
    std::chrono::milliseconds limit{3'000};
};

// The reply (empty when none was awaited). Failures: "WebSocket connect failed: ...",
// "WebSocket send failed: ...", "CDP response timeout", "WebSocket stream ended",
// "WebSocket read error: ...", "Non-text response: ...".
core::Result<std::string> exchange(const CdpExchange& exchange);

}  // namespace engine::browser_console
