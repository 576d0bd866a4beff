/*
 * Checks that default-constructed Telegram poll timings and Discord gateway timings hold the fixed
 * waits each transport uses, so changing any default fails one of these comparisons.
 */
#include <gtest/gtest.h>

#include "engine/discord_bot/gateway_timings.hpp"
#include "engine/telegram_bot/poll_timings.hpp"

namespace {

using namespace std::chrono_literals;

TEST(TransportTimings, DefaultsAreTheServicesOwnWaits) {
    const engine::telegram_bot::PollTimings poll;
    EXPECT_EQ(poll.no_token_wait, 15s);
    EXPECT_EQ(poll.error_wait, 5s);
    EXPECT_EQ(poll.restart_pause, 2s);
    EXPECT_EQ(poll.poll_limit, 45s);

    const engine::discord_bot::GatewayTimings gateway;
    EXPECT_EQ(gateway.no_token_wait, 15s);
    EXPECT_EQ(gateway.gateway_url_retry, 30s);
    EXPECT_EQ(gateway.connect_retry, 10s);
    EXPECT_EQ(gateway.reconnect_wait, 5s);
    EXPECT_EQ(gateway.invalid_session_wait, 5s);
    EXPECT_EQ(gateway.restart_pause, 2s);
    EXPECT_EQ(gateway.silence_limit, 90s);
    // The heartbeat default is compared in milliseconds because 41,250 ms is not a whole number of
    // seconds.
    EXPECT_EQ(gateway.default_heartbeat, 41'250ms);
    EXPECT_EQ(gateway.backoff_start, 5s);
}

}  // namespace
