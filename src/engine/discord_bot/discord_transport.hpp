#pragma once
// The Discord bot's transport: the gateway session on threads of its own,
// installed as the bot's lifecycle. Every message goes to the chat core's
// intake; the engine's clarification questions go to the channel whose run
// asks them.

#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "engine/chat_transport/transport_lifecycle.hpp"
#include "engine/discord_bot/gateway_socket.hpp"
#include "engine/discord_bot/gateway_timings.hpp"

namespace engine::discord_bot {

struct DiscordTransportOptions {
    GatewayTimings timings;
    SocketLimits socket;
    std::string api_base;
    std::optional<std::string> gateway_override;
};

// VESTREL_DISCORD_URL (or the public API host) and VESTREL_DISCORD_GATEWAY_URL.
core::Result<DiscordTransportOptions> discord_transport_options();

std::shared_ptr<chat_transport::TransportLifecycle> make_discord_transport(const chat_bot::BotApp& app,
                                                                           DiscordTransportOptions options);

// Installs the transport as the bot's lifecycle (once per process) and starts
// the bot, with or without a token. Returns at once.
void start_discord_bot(const chat_bot::BotApp& app);

}  // namespace engine::discord_bot
