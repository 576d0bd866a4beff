/*
 * Builds the Telegram transport lifecycle and installs it once per process.
 * make_telegram_transport packs the running flag, the token lookup and an intake into
 * receive_message into a shared PollLoopOptions. It gives the lifecycle a loop closure that runs
 * poll_loop on those options with the lifecycle's stop token. start_telegram_bot installs the
 * lifecycle under a once_flag and then starts it on every call.
 */
#include "engine/telegram_bot/telegram_transport.hpp"

#include <mutex>

#include "engine/chat_transport/allowed_list.hpp"
#include "engine/telegram_bot/profile.hpp"
#include "engine/telegram_bot/telegram_bot.hpp"
#include "engine/telegram_bot/transport_log.hpp"
#include "engine/telegram_bot/tg_send.hpp"

namespace engine::telegram_bot {

std::shared_ptr<chat_transport::TransportLifecycle> make_telegram_transport(const chat_bot::BotApp& app,
                                                                            TelegramTransportOptions options) {
    // Held by shared_ptr so the loop closure below keeps the options alive across every restart.
    // `offset` is a raw pointer into options.offset, which that closure also captures so the
    // PollOffset outlives each loop.
    auto loop = std::make_shared<PollLoopOptions>(PollLoopOptions{
        .timings = options.timings,
        .api_base = std::move(options.api_base),
        .offset = options.offset.get(),
        .running = [] { return BOT_RUNNING().load(); },
        .token = [store = app.store] { return get_bot_token(*store); },
        .intake = [app](const std::string& token, TgMessage message) { receive_message(app, token, message); },
    });
    return std::make_shared<chat_transport::TransportLifecycle>(chat_transport::TransportParts{
        .running = &BOT_RUNNING(),
        .log = transport_logger(),
        .texts = {.already_running = "[TelegramBot] Already running — skipping duplicate start",
                  .starting = "[TelegramBot] Starting polling loop",
                  .nobody_allowed = "[TelegramBot] No allowed users are set — the bot answers nobody",
                  .loop_failed = "[TelegramBot] Polling loop failed:"},
        .restart_pause = options.timings.restart_pause,
        .loop = [loop, offset = options.offset](std::stop_token stop) { poll_loop(*loop, std::move(stop)); },
        .admits_nobody = chat_transport::names_nobody_in(app.store, std::string(Profile::kAllowedUsersKey)),
        .events = app.events,
        .on_clarification = post_clarification_question,
    });
}

void start_telegram_bot(const chat_bot::BotApp& app) {
    // `usable` records whether the install succeeded. When telegram_api_base fails, the once_flag
    // is still spent, so later calls neither install nor start the bot.
    static std::once_flag installed;
    static bool usable = false;
    std::call_once(installed, [&] {
        auto base = telegram_api_base();
        if (!base) {
            transport_logger()->warn("[TelegramBot] Not started: {}", base.error());
            return;
        }
        control().install_lifecycle(make_telegram_transport(app, {.api_base = std::move(*base)}));
        usable = true;
    });
    if (usable) control().lifecycle()->start();
}

}  // namespace engine::telegram_bot
