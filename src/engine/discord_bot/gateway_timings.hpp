#pragma once
// Every wait and limit of the Discord gateway loop, so that tests can shrink them.

#include <chrono>

namespace engine::discord_bot {

struct GatewayTimings {
    using ms = std::chrono::milliseconds;
    ms no_token_wait{15'000};
    ms gateway_url_retry{30'000};
    ms connect_retry{10'000};
    ms reconnect_wait{5'000};
    // On top of reconnect_wait after Invalid Session.
    ms invalid_session_wait{5'000};
    ms restart_pause{2'000};
    // A session without any frame for this long is over.
    ms silence_limit{90'000};
    ms default_heartbeat{41'250};
    // The gateway address request.
    ms gateway_url_limit{30'000};
    // Name resolution, TCP, TLS and the upgrade.
    ms connect_limit{15'000};
    // From the upgrade to Hello.
    ms hello_limit{20'000};
    // After a bad Hello or a failed Identify: the first wait, doubled up to the cap.
    ms backoff_start{5'000};
    ms backoff_cap{300'000};
    // The longest wait a 429 answer may ask for.
    ms retry_after_cap{300'000};
};

}  // namespace engine::discord_bot
