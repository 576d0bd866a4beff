#pragma once
// The gateway connection loop of the Discord bot: gateway address, WebSocket,
// Hello, Identify or Resume, heartbeats, and MESSAGE_CREATE handed to the chat
// core. It runs until its stop token is requested or `running` turns false.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/discord_bot/discord_message.hpp"
#include "engine/discord_bot/gateway_socket.hpp"
#include "engine/discord_bot/gateway_timings.hpp"

namespace engine::discord_bot {

struct GatewayLoopOptions {
    GatewayTimings timings;
    // Frame size cap and send limit; the connect limit comes from `timings`.
    SocketLimits socket;
    std::string api_base;
    // Replaces the address the API gives (VESTREL_DISCORD_GATEWAY_URL).
    std::optional<std::string> gateway_override;
    std::function<bool()> running;
    std::function<std::optional<std::string>()> token;
    // A message from a user account with content, for the chat core's intake.
    std::function<void(const std::string& token, DiscordMessage message)> intake;
};

void gateway_loop(const GatewayLoopOptions& options, std::stop_token stop);

}  // namespace engine::discord_bot
