#pragma once
// The bot token setting as the bots read it.

#include <optional>
#include <string>
#include <string_view>

#include "configuration/state.hpp"

namespace engine::chat_bot {

// The setting (through the secret store); none when it is empty or unreadable.
std::optional<std::string> read_bot_token(const configuration::state::ServiceAccess& app, std::string_view key);

}  // namespace engine::chat_bot
