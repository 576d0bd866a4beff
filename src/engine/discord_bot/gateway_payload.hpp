#pragma once
// Frames of the gateway: reading what the gateway sends and writing the frames
// the bot sends. Readers ignore unknown members and fail with a text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace engine::discord_bot {

namespace gateway_op {
inline constexpr std::uint8_t kDispatch = 0;
inline constexpr std::uint8_t kHeartbeat = 1;
inline constexpr std::uint8_t kIdentify = 2;
inline constexpr std::uint8_t kResume = 6;
inline constexpr std::uint8_t kReconnect = 7;
inline constexpr std::uint8_t kInvalidSession = 9;
inline constexpr std::uint8_t kHello = 10;
inline constexpr std::uint8_t kHeartbeatAck = 11;
}  // namespace gateway_op

// Guilds, guild messages and message content.
inline constexpr int kGatewayIntents = 33281;

struct GatewayPayload {
    std::uint8_t op = 0;
    nlohmann::json d;  // null when absent
    std::optional<std::uint64_t> s;
    std::optional<std::string> t;
};

// A JSON object whose `op` is an integer from 0 to 255; `s` an unsigned 64-bit
// integer or null, `t` a text or null.
core::Result<GatewayPayload> read_gateway_payload(std::string_view text);

// What READY gives for resuming the session later.
struct ReadyInfo {
    std::string session_id;
    std::string resume_gateway_url;
};

// READY's `d`; both members are required texts, the address a ws(s) URL.
core::Result<ReadyInfo> read_ready(const nlohmann::json& d);

// The Hello's `heartbeat_interval` in milliseconds when it is a positive
// integer, else `fallback` (a zero interval would send heartbeats without pause).
std::chrono::milliseconds heartbeat_interval(const nlohmann::json& hello_data, std::chrono::milliseconds fallback);

// The `url` of the gateway address answer; a missing one fails with
// "No gateway URL in response".
core::Result<std::string> read_gateway_info(std::string_view body);

std::string identify_frame(const std::string& token);
std::string resume_frame(const std::string& token, const std::string& session_id, std::optional<std::uint64_t> sequence);
std::string heartbeat_frame(std::optional<std::uint64_t> sequence);

}  // namespace engine::discord_bot
