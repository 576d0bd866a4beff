#pragma once
// The chat bots' configuration as the page sets it: token, allowed users,
// disconnect and the configuration view, for each bot.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::bot_commands {

core::Result<nlohmann::ordered_json> set_telegram_bot_token(const Invocation& call);
core::Result<nlohmann::ordered_json> set_telegram_allowed_users(const Invocation& call);
core::Result<nlohmann::ordered_json> get_telegram_config(const Invocation& call);
core::Result<nlohmann::ordered_json> disconnect_telegram_bot(const Invocation& call);
core::Result<nlohmann::ordered_json> set_discord_bot_token(const Invocation& call);
core::Result<nlohmann::ordered_json> set_discord_allowed_users(const Invocation& call);
core::Result<nlohmann::ordered_json> get_discord_config(const Invocation& call);
core::Result<nlohmann::ordered_json> disconnect_discord_bot(const Invocation& call);

}  // namespace commands::bot_commands
