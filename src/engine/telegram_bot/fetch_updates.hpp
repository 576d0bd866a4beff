#pragma once
// One long poll: GET {base}/bot{token}/getUpdates?offset={offset}&timeout=30.
// The token is part of the path, so error texts carry libcurl's text only,
// never the address.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/telegram_bot/updates_reply.hpp"

namespace engine::telegram_bot {

struct PollRequest {
    std::string api_base;  // VESTREL_TELEGRAM_URL or the public API host
    std::string token;
    std::int64_t offset = 0;
    std::chrono::milliseconds limit{45'000};
    std::chrono::milliseconds retry_after_cap{300'000};
};

struct PollFailure {
    std::string text;
    // A refused request's own wait (`parameters.retry_after`), capped.
    std::optional<std::chrono::milliseconds> retry_after;
};

// A stop request aborts the request at once.
std::expected<std::vector<TgUpdate>, PollFailure> fetch_updates(const PollRequest& request, std::stop_token stop = {});

}  // namespace engine::telegram_bot
