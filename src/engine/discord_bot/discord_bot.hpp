#pragma once
// The Discord bot's face towards its transport and the configuration commands:
// the running flag and lifecycle, the token, and the intake that takes each
// incoming message. Everything behind the intake is the shared chat core
// (engine/chat_bot/), keyed here by the channel id text.
//
//   // gateway session, per MESSAGE_CREATE after READY:
//   discord_bot::receive_message(app, token, message);
//   // "clarification_required" listener, registered once per process:
//   app.events->listen("clarification_required", discord_bot::post_clarification_question);

#include <atomic>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "configuration/state.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "engine/chat_bot/bot_control.hpp"
#include "engine/discord_bot/discord_message.hpp"

namespace engine::discord_bot {

// The running flag and the lifecycle the configuration commands drive; the
// transport installs its own at start-up.
chat_bot::BotControl& control();
// True while the gateway loop should run; set by a start, cleared by a stop.
std::atomic<bool>& BOT_RUNNING();

// The setting `discord_bot_token` (through the secret store); none when empty.
std::optional<std::string> get_bot_token(const configuration::state::ServiceAccess& app);

// Whether the author id is in `discord_allowed_users` (comma-separated, each
// piece trimmed and compared exactly). An empty list admits nobody.
bool is_authorized(const configuration::state::ServiceAccess& app, const std::string& sender);

bool is_channel_busy(const std::string& channel_id);

// One incoming message, in this order: the sender check (a refused sender gets
// only a log line without the text), an answer for the run this channel started
// handed to that run, the busy notice when the channel is busy, then the
// channel's queue. Returns at once; the channel's worker handles the message later.
void receive_message(const chat_bot::BotApp& app, const std::string& token, const DiscordMessage& message);

// The "clarification_required" listener's body: posts the question to the channel
// whose run asks it (one post per event), and nothing for any other run.
void post_clarification_question(const nlohmann::json& payload);

// The configuration commands. Setting the token restarts the bot (it returns
// before the restart); the setters fail with the store's text.
core::Result<void> set_discord_bot_token(const configuration::state::ServiceAccess& app, const std::string& token);
core::Result<void> set_discord_allowed_users(const configuration::state::ServiceAccess& app,
                                          const std::string& user_ids);
core::Result<void> disconnect_discord_bot(const configuration::state::ServiceAccess& app);
nlohmann::ordered_json get_discord_config(const configuration::state::ServiceAccess& app);

}  // namespace engine::discord_bot
