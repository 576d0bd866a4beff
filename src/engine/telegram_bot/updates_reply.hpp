#pragma once
// The getUpdates reply: `TgResponse` holding `TgUpdate`s, each with an optional
// `TgMessage`. Unknown members are ignored. One update that cannot be read
// refuses only itself, never its batch: the service sends a batch again until
// the offset moves past it, so a refused batch would stop the bot for good.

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
    // None when the update has no readable id; the offset then moves past it
    // with a later update of the batch.
    std::optional<std::int64_t> update_id;
    // None for updates of other kinds, and for an update or message that cannot
    // be read (skipping it lets the offset move past it).
    std::optional<TgMessage> message;
    // Why the update, or the message it holds, could not be read; empty otherwise.
    std::string unreadable;
};

struct TgResponse {
    bool ok = false;
    std::vector<TgUpdate> result;  // empty when missing
    // `parameters.retry_after` of a refused request; null when absent.
    nlohmann::json retry_after;
};

// Fails only when the reply as a whole is no getUpdates reply. Bytes that are
// not UTF-8, and escapes of lone surrogates, make only the message whose text
// holds them unreadable.
core::Result<TgResponse> read_tg_response(std::string_view body);

}  // namespace engine::telegram_bot
