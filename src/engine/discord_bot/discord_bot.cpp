/*
 * Binds the shared chat core to Discord through Profile. Each function forwards to the generic
 * chat_bot call with this bot's setting keys and log prefix. The control and chat state come from
 * a single Bot<Profile> instance, so the running flag, the busy channels and the configuration
 * commands all act on the same bot.
 */
#include "engine/discord_bot/discord_bot.hpp"

#include "engine/chat_bot/allowed_users.hpp"
#include "engine/chat_bot/bot_configuration.hpp"
#include "engine/chat_bot/bot_token.hpp"
#include "engine/chat_bot/intake.hpp"
#include "engine/chat_bot/message_handling.hpp"
#include "engine/discord_bot/profile.hpp"
#include "settings/access.hpp"

namespace engine::discord_bot {

namespace {
using Bot = chat_bot::Bot<Profile>;
// The keys the generic setters and the config reader use for this bot's token, its allowed users
// and its log prefix.
constexpr chat_bot::BotSettingKeys kSettingKeys{Profile::kTokenKey, Profile::kAllowedUsersKey, Profile::kLogPrefix};
}

// The same Bot::instance() serves every function in this file, so the running flag and the
// lifecycle are shared by them all.
chat_bot::BotControl& control() { return Bot::instance().control; }

std::atomic<bool>& BOT_RUNNING() { return control().running; }

std::optional<std::string> get_bot_token(const configuration::state::ServiceAccess& app) {
    return chat_bot::read_bot_token(app, Profile::kTokenKey);
}

// The setting is read again on every call, so a change to the allowed users takes effect from the
// next message.
bool is_authorized(const configuration::state::ServiceAccess& app, const std::string& sender) {
    return chat_bot::admits_text(
        settings::access::read_setting_value(app, std::string(Profile::kAllowedUsersKey)), sender);
}

bool is_channel_busy(const std::string& channel_id) { return Bot::instance().state.is_busy(channel_id); }

void receive_message(const chat_bot::BotApp& app, const std::string& token, const DiscordMessage& message) {
    chat_bot::receive_message<Profile>(app, token, message);
}

void post_clarification_question(const nlohmann::json& payload) {
    chat_bot::post_clarification_question<Profile>(payload);
}

core::Result<void> set_discord_bot_token(const configuration::state::ServiceAccess& app, const std::string& token) {
    return chat_bot::set_bot_token(app, control(), kSettingKeys, token);
}

core::Result<void> set_discord_allowed_users(const configuration::state::ServiceAccess& app,
                                          const std::string& user_ids) {
    return chat_bot::set_allowed_users(app, kSettingKeys, user_ids);
}

core::Result<void> disconnect_discord_bot(const configuration::state::ServiceAccess& app) {
    return chat_bot::disconnect_bot(app, control(), kSettingKeys);
}

nlohmann::ordered_json get_discord_config(const configuration::state::ServiceAccess& app) {
    return chat_bot::get_bot_config(app, control(), kSettingKeys);
}

}  // namespace engine::discord_bot
