/*
 * Declares the usage-session record and its field list. The list uses the nested form of field to
 * flatten the member TokenUsage into five top-level fields. Its counters therefore sit beside the
 * session's own keys in the JSON object and in the row.
 */
#pragma once
// One usage session: how long an automation run was billed for, and its model usage.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"
#include "entity/token_usage.hpp"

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
    // Has no key of its own; its counters appear as total_input_tokens, total_output_tokens,
    // cache_read_tokens, cache_creation_tokens and api_calls.
    token_usage::TokenUsage usage;
    std::string provider;  // the model service's name as stored, "" before the first totals
};

void to_json(nlohmann::ordered_json& out, const UsageSession& value);

constexpr auto fields_of(std::type_identity<UsageSession>) {
    using record_fields::field;
    using token_usage::TokenUsage;
    using R = UsageSession;
    return std::tuple{
        field("id", &R::id),
        field("user_id", &R::user_id),
        field("automation_id", &R::automation_id),
        field("started_at", &R::started_at),
        field("ended_at", &R::ended_at),
        field("total_seconds", &R::total_seconds),
        field("billed_minutes", &R::billed_minutes),
        field("status", &R::status),
        field("created_at", &R::created_at),
        field("total_input_tokens", &R::usage, &TokenUsage::input_tokens),
        field("total_output_tokens", &R::usage, &TokenUsage::output_tokens),
        field("cache_read_tokens", &R::usage, &TokenUsage::cache_read_tokens),
        field("cache_creation_tokens", &R::usage, &TokenUsage::cache_creation_tokens),
        field("api_calls", &R::usage, &TokenUsage::api_calls),
        field("provider", &R::provider),
    };
}

}  // namespace entity::usage_session
