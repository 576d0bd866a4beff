#pragma once
// Where a gateway socket connects: wss:// anywhere, plain ws:// only to a
// loopback host (a local test server).

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::discord_bot {

struct GatewayAddress {
    bool secure = true;
    std::string host;  // "[::1]" keeps its brackets
    std::string port;  // decimal
    std::string target;  // path and query, "/" at least
};

core::Result<GatewayAddress> read_gateway_address(std::string_view url);

}  // namespace engine::discord_bot
