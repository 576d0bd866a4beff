#pragma once
// Every wait and limit of the Telegram polling loop, so that tests can shrink them.

#include <chrono>

namespace engine::telegram_bot {

struct PollTimings {
    using ms = std::chrono::milliseconds;
    ms no_token_wait{15'000};
    ms error_wait{5'000};
    ms restart_pause{2'000};
    // The whole getUpdates request; the server holds it up to 30 s.
    ms poll_limit{45'000};
    // The longest wait a 429 answer may ask for.
    ms retry_after_cap{300'000};
};

}  // namespace engine::telegram_bot
