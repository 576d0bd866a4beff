#pragma once
// The Telegram bot's face towards its transport and the configuration commands:
// the running flag and lifecycle, the token, and the intake that takes each
// incoming message. Everything behind the intake is the shared chat core
// (engine/chat_bot/), keyed here by the numeric chat id.
//
//   // polling loop, per update with a message:
//   telegram_bot::receive_message(app, token, message);
//   // "clarification_required" listener, registered once per process:
//   app.events->listen("clarification_required", telegram_bot::post_clarification_question);

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "configuration/state.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "engine/chat_bot/bot_control.hpp"
#include "engine/telegram_bot/tg_message.hpp"

namespace engine::telegram_bot {

// The running flag and the lifecycle the configuration commands drive; the
// transport installs its own at start-up.
chat_bot::BotControl& control();
// True while the polling loop should run; set by a start, cleared by a stop.
std::atomic<bool>& BOT_RUNNING();

// The setting `telegram_bot_token` (through the secret store); none when empty.
std::optional<std::string> get_bot_token(const configuration::state::ServiceAccess& app);

// Whether the user id is in `telegram_allowed_users` (comma-separated signed
// decimals). An empty or unreadable list admits nobody.
bool is_authorized(const configuration::state::ServiceAccess& app, std::int64_t sender);

bool is_chat_busy(std::int64_t chat_id);

// One incoming message, in this order: the sender check (a refused sender gets
// only a log line without the text), a message without text dropped, an answer
// for the run this chat started handed to that run, the busy notice when the
// chat is busy, then the chat's queue. Returns at once; the chat's worker
// handles the message later.
void receive_message(const chat_bot::BotApp& app, const std::string& token, const TgMessage& message);

// The "clarification_required" listener's body: posts the question to the chat
// whose run asks it (one post per event), and nothing for any other run.
void post_clarification_question(const nlohmann::json& payload);

// The configuration commands. Setting the token restarts the bot (it returns
// before the restart); the setters fail with the store's text.
core::Result<void> set_telegram_bot_token(const configuration::state::ServiceAccess& app, const std::string& token);
core::Result<void> set_telegram_allowed_users(const configuration::state::ServiceAccess& app,
                                          const std::string& user_ids);
core::Result<void> disconnect_telegram_bot(const configuration::state::ServiceAccess& app);
nlohmann::ordered_json get_telegram_config(const configuration::state::ServiceAccess& app);

}  // namespace engine::telegram_bot
