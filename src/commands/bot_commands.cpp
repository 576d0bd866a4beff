/*
 * Thin command bodies over the two chat-bot engines. Each setter and each disconnect passes its
 * string argument and the application to the engine, then turns the engine's Result<void> into a
 * null answer or the engine's error text. The config readers return the engine's JSON view
 * unchanged.
 */
#include "commands/bot_commands.hpp"

#include "engine/discord_bot/discord_bot.hpp"
#include "engine/telegram_bot/telegram_bot.hpp"

namespace commands::bot_commands {

namespace {

// A setter's answer: null, or the store's text.
core::Result<nlohmann::ordered_json> answered(core::Result<void> done) {
    // The error text is moved out of `done`, a by-value parameter that is not used afterwards.
    if (!done) return core::fail(std::move(done.error()));
    return nullptr;
}

}  // namespace

core::Result<nlohmann::ordered_json> set_telegram_bot_token(const Invocation& call) {
    // No check on the token's form is made here.
    return answered(engine::telegram_bot::set_telegram_bot_token(call.app(), call.arg<std::string>("token")));
}

core::Result<nlohmann::ordered_json> set_telegram_allowed_users(const Invocation& call) {
    // userIds is forwarded as one unparsed string.
    return answered(engine::telegram_bot::set_telegram_allowed_users(call.app(), call.arg<std::string>("userIds")));
}

core::Result<nlohmann::ordered_json> get_telegram_config(const Invocation& call) {
    return engine::telegram_bot::get_telegram_config(call.app());
}

core::Result<nlohmann::ordered_json> disconnect_telegram_bot(const Invocation& call) {
    return answered(engine::telegram_bot::disconnect_telegram_bot(call.app()));
}

core::Result<nlohmann::ordered_json> set_discord_bot_token(const Invocation& call) {
    return answered(engine::discord_bot::set_discord_bot_token(call.app(), call.arg<std::string>("token")));
}

core::Result<nlohmann::ordered_json> set_discord_allowed_users(const Invocation& call) {
    return answered(engine::discord_bot::set_discord_allowed_users(call.app(), call.arg<std::string>("userIds")));
}

core::Result<nlohmann::ordered_json> get_discord_config(const Invocation& call) {
    return engine::discord_bot::get_discord_config(call.app());
}

core::Result<nlohmann::ordered_json> disconnect_discord_bot(const Invocation& call) {
    return answered(engine::discord_bot::disconnect_discord_bot(call.app()));
}

}  // namespace commands::bot_commands
