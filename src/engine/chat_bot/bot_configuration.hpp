#pragma once
// The configuration commands of a bot: its token (setting it restarts the
// bot), its allowed users, disconnecting, and the configuration the page shows
// (the token only masked).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "engine/chat_bot/bot_control.hpp"

namespace engine::chat_bot {

// The settings and log prefix of one bot.
struct BotSettingKeys {
    std::string_view token;
    std::string_view allowed_users;
    std::string_view log_prefix;
};

// Stores the token as given, then stops the bot and has it start again after
// the restart pause; returns before the restart. The store's error otherwise.
core::Result<void> set_bot_token(const configuration::state::ServiceAccess& app, BotControl& control,
                                 const BotSettingKeys& keys, const std::string& token);

// Stores the list as given; the next message is checked against it.
core::Result<void> set_allowed_users(const configuration::state::ServiceAccess& app, const BotSettingKeys& keys,
                                     const std::string& user_ids);

// Clears the token and stops the bot; the allowed users stay.
core::Result<void> disconnect_bot(const configuration::state::ServiceAccess& app, BotControl& control,
                                  const BotSettingKeys& keys);

// {"allowed_users", "bot_running", "token_configured", "token_masked"}.
nlohmann::ordered_json get_bot_config(const configuration::state::ServiceAccess& app, BotControl& control,
                                      const BotSettingKeys& keys);

// "..." and the token's last 4 bytes (fewer when that would split a
// character), the whole token when it is that short; empty for no token.
std::string mask_token(std::string_view token);

}  // namespace engine::chat_bot
