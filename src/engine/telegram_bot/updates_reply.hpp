#pragma once
// The getUpdates reply: `TgResponse` holding `TgUpdate`s, each with an optional
// `TgMessage`. Unknown members are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "engine/telegram_bot/tg_message.hpp"

namespace engine::telegram_bot {

struct TgUpdate {
    std::int64_t update_id = 0;
    // None for updates of other kinds, and for a message that cannot be read
    // (skipping it lets the offset move past it).
    std::optional<TgMessage> message;
    // Why a message that was there could not be read; empty otherwise.
    std::string unreadable_message;
};

struct TgResponse {
    bool ok = false;
    std::vector<TgUpdate> result;  // empty when missing
    // `parameters.retry_after` of a refused request; null when absent.
    nlohmann::json retry_after;
};

core::Result<TgResponse> read_tg_response(std::string_view body);

}  // namespace engine::telegram_bot
