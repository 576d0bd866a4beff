#pragma once
// The gateway address request: GET /api/v10/gateway/bot with the bot's
// authorisation, under a time limit.

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>

namespace engine::discord_bot {

struct GatewayUrlFailure {
    std::string text;
    // A 429 answer's own wait, capped.
    std::optional<std::chrono::milliseconds> retry_after;
};

struct GatewayUrlRequest {
    std::string api_base;  // VESTREL_DISCORD_URL or the public API host
    std::string token;
    std::chrono::milliseconds limit{30'000};
    std::chrono::milliseconds retry_after_cap{300'000};
};

// The answer's `url`: wss://, or ws:// on a loopback host.
std::expected<std::string, GatewayUrlFailure> get_gateway_url(const GatewayUrlRequest& request, std::stop_token stop = {});

}  // namespace engine::discord_bot
