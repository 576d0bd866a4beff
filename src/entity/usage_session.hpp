#pragma once
// One usage session: how long an automation run was billed for, and its model usage.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace entity::usage_session {

struct UsageSession {
    std::int64_t id = 0;
    std::string user_id;
    std::int64_t automation_id = 0;
    std::string started_at;  // UTC, RFC 3339
    std::optional<std::string> ended_at;
    std::int32_t total_seconds = 0;
    std::int32_t billed_minutes = 0;
    std::string status;  // "active", "completed" or "cancelled"
    std::string created_at;
    std::int64_t total_input_tokens = 0;
    std::int64_t total_output_tokens = 0;
    std::int64_t cache_read_tokens = 0;
    std::int64_t cache_creation_tokens = 0;
    std::int32_t api_calls = 0;
    std::string provider;
};

void to_json(nlohmann::ordered_json& out, const UsageSession& value);

}  // namespace entity::usage_session
