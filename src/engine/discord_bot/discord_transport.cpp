/*
 * Builds the Discord bot's transport and installs it as the bot's lifecycle.
 * discord_transport_options reads the API base and an optional gateway override from the
 * environment. make_discord_transport wraps them in shared GatewayLoopOptions whose callbacks read
 * the running flag, fetch the stored token and forward messages to receive_message. It then hands
 * a loop closure, log texts and the allowed-user check to a TransportLifecycle. start_discord_bot
 * reads and installs once per process, then starts the installed lifecycle on every call.
 */
#include "engine/discord_bot/discord_transport.hpp"

#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "engine/chat_transport/allowed_list.hpp"
#include "engine/discord_bot/discord_bot.hpp"
#include "engine/discord_bot/discord_send.hpp"
#include "engine/discord_bot/gateway_address.hpp"
#include "engine/discord_bot/gateway_loop.hpp"
#include "engine/discord_bot/profile.hpp"
#include "engine/discord_bot/transport_log.hpp"

namespace engine::discord_bot {

core::Result<DiscordTransportOptions> discord_transport_options() {
    // TRY returns at once when the API base cannot be read, so no options are built without one.
    DiscordTransportOptions options{.api_base = TRY(discord_api_base())};
    if (const char* gateway = std::getenv("VESTREL_DISCORD_GATEWAY_URL"); gateway && *gateway) {
        std::string url = gateway;
        while (url.ends_with('/')) url.pop_back();
        if (auto address = read_gateway_address(url); !address)
            return core::fail(fmt::format("VESTREL_DISCORD_GATEWAY_URL: {}", address.error()));
        options.gateway_override = std::move(url);
    }
    return options;
}

std::shared_ptr<chat_transport::TransportLifecycle> make_discord_transport(const chat_bot::BotApp& app,
                                                                           DiscordTransportOptions options) {
    // Held by shared_ptr because the loop closure copies the pointer, and gateway_loop keeps a
    // reference to these options for as long as it runs.
    auto loop = std::make_shared<GatewayLoopOptions>(GatewayLoopOptions{
        .timings = options.timings,
        .socket = options.socket,
        .api_base = std::move(options.api_base),
        .gateway_override = std::move(options.gateway_override),
        .running = [] { return BOT_RUNNING().load(); },
        .token = [store = app.store] { return get_bot_token(*store); },
        .intake = [app](const std::string& token, DiscordMessage message) { receive_message(app, token, message); },
    });
    return std::make_shared<chat_transport::TransportLifecycle>(chat_transport::TransportParts{
        .running = &BOT_RUNNING(),
        .log = transport_logger(),
        .texts = {.already_running = "[DiscordBot] Already running — skipping duplicate start",
                  .starting = "[DiscordBot] Starting gateway loop",
                  .nobody_allowed = "[DiscordBot] No allowed users are set — the bot answers nobody",
                  .loop_failed = "[DiscordBot] Gateway loop failed:"},
        .restart_pause = options.timings.restart_pause,
        .loop = [loop](std::stop_token stop) { gateway_loop(*loop, std::move(stop)); },
        .admits_nobody = chat_transport::names_nobody_in(app.store, std::string(Profile::kAllowedUsersKey)),
        .events = app.events,
        .on_clarification = post_clarification_question,
    });
}

void start_discord_bot(const chat_bot::BotApp& app) {
    // usable outlives the call_once. When reading the options failed the first time, no later call
    // retries or starts anything in this process.
    static std::once_flag installed;
    static bool usable = false;
    std::call_once(installed, [&] {
        auto options = discord_transport_options();
        if (!options) {
            transport_logger()->warn("[DiscordBot] Not started: {}", options.error());
            return;
        }
        control().install_lifecycle(make_discord_transport(app, std::move(*options)));
        usable = true;
    });
    // Start is requested on every call once installed; the lifecycle has its own text for a
    // duplicate start.
    if (usable) control().lifecycle()->start();
}

}  // namespace engine::discord_bot
