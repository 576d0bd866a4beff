#pragma once
// Usage sessions: one per automation run, billed by started minute when closed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "entity/usage_session.hpp"

namespace SQLite {
class Database;
}

namespace repository::usage_session_repository {

using entity::usage_session::UsageSession;

struct UsageStats {
    std::int32_t total_billed_minutes = 0;
    std::int32_t session_count = 0;
    entity::token_usage::TokenUsage total;
    std::int32_t month_billed_minutes = 0;
    entity::token_usage::TokenUsage month;  // tokens only: its api_calls stays 0

    bool operator==(const UsageStats&) const = default;
};

// Billing by started minute: 0 s → 0, 1..60 s → 1, 61 s → 2.
std::int32_t billed_minutes_for(std::int32_t total_seconds);

core::Result<std::int64_t> create_usage_session(SQLite::Database& db, std::string_view user_id,
                                                std::int64_t automation_id);

// Closing fixes the billed minutes. A session that is no longer active is left
// as it is, so a completed session never turns into a cancelled one.
core::Result<void> complete_usage_session(SQLite::Database& db, std::int64_t session_id);
core::Result<void> cancel_usage_session(SQLite::Database& db, std::int64_t session_id);

core::Result<UsageStats> get_user_usage_stats(SQLite::Database& db, std::string_view user_id);

// The `limit` most recent sessions of the user by started_at; a NULL in any
// column but ended_at fails the list.
core::Result<std::vector<UsageSession>> get_user_sessions(SQLite::Database& db, std::string_view user_id,
                                                          std::int64_t limit);

}  // namespace repository::usage_session_repository
