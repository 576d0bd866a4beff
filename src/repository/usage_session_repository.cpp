/*
 * Records usage sessions for billing. create_usage_session inserts an active session,
 * complete_usage_session and cancel_usage_session close it through close_session, and the readers
 * sum or list a user's sessions. Closing reads the session's total_seconds and rounds it up to
 * whole billed minutes. It then writes end time, status and minutes only while the status is still
 * 'active', so a second close leaves the first close's values. Monthly statistics compare start
 * times against month_start_utc, and all statements run inside guarded, which turns SQLiteCpp
 * exceptions into errors.
 */
#include "repository/usage_session_repository.hpp"

#include <ctime>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "repository/required_column.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::usage_session_repository {
namespace {

const auto& logger() {
    static auto log = core::logger_for("Vestrel::repository::usage_session_repository");
    return log;
}

// 00:00:00 UTC on the first day of the current UTC month. Compared as an instant:
// a start stored with another offset or without fraction still counts by its time.
std::string month_start_utc() {
    // The current time comes from core::clock() rather than straight from the system clock.
    const std::time_t now = std::chrono::system_clock::to_time_t(core::clock().now());
    std::tm utc{};
    // gmtime_r and timegm both work in UTC, so the local time zone never shifts the boundary; day
    // 15 at 10:42:07 becomes day 1 at 00:00:00.
    gmtime_r(&now, &utc);
    utc.tm_mday = 1;
    utc.tm_hour = utc.tm_min = utc.tm_sec = 0;
    const auto start = std::chrono::system_clock::from_time_t(timegm(&utc));
    return core::time::to_rfc3339_utc(std::chrono::time_point_cast<std::chrono::microseconds>(start));
}

core::Result<void> close_session(SQLite::Database& db, std::int64_t session_id, std::string_view status,
                                 std::string_view log_verb) {
    return guarded([&] {
        const std::string now = core::time::now_rfc3339_utc();
        SQLite::Statement select(db, "SELECT total_seconds FROM usage_sessions WHERE id = ?1");
        select.bind(1, session_id);
        // An unknown session id throws here, so closing it returns an error instead of quietly
        // doing nothing.
        if (!select.executeStep()) throw std::runtime_error("Query returned no rows");
        // The stored total_seconds, not the time between start and close, decides the billed
        // minutes.
        const std::int32_t total_seconds = required_column(select, 0).getInt();
        // For example, 61 seconds bill as 2 minutes and 0 seconds as 0.
        const std::int32_t billed = billed_minutes_for(total_seconds);

        // The status = 'active' condition lets a session close only once: completing and then
        // cancelling keeps the completed status and the first end time.
        SQLite::Statement update(db,
                                 "UPDATE usage_sessions\n         SET ended_at = :ended_at, status = :status, "
                                 "billed_minutes = :billed_minutes\n         WHERE id = :id AND status = 'active'");
        // Only id, ended_at, billed_minutes and status are named in the statement, so bind_fields
        // binds just those four fields of this partial record.
        bind_fields(update, UsageSession{.id = session_id,
                                         .ended_at = now,
                                         .billed_minutes = billed,
                                         .status = std::string(status)});
        if (update.exec() == 0) return;  // already closed: its end and status stay
        logger()->info("{} session {} - {} seconds = {} billed minutes", log_verb, session_id, total_seconds,
                       billed);
    });
}

}  // namespace

std::int32_t billed_minutes_for(std::int32_t total_seconds) {
    // Ceiling division in 64 bits, so adding 59 cannot overflow for total_seconds near the int32
    // maximum; 60 gives 1, 61 gives 2 and 119 gives 2.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(total_seconds) + 59) / 60);
}

core::Result<std::int64_t> create_usage_session(SQLite::Database& db, std::string_view user_id,
                                                std::int64_t automation_id) {
    return guarded([&] {
        // One timestamp serves as both started_at and created_at.
        const std::string now = core::time::now_rfc3339_utc();
        SQLite::Statement insert(db,
                                 "INSERT INTO usage_sessions (user_id, automation_id, started_at, status, "
                                 "created_at)\n         VALUES (:user_id, :automation_id, :started_at, :status, "
                                 ":created_at)");
        // The INSERT names only these five columns, so the other fields of the record are not
        // bound.
        bind_fields(insert, UsageSession{.user_id = std::string(user_id),
                                         .automation_id = automation_id,
                                         .started_at = now,
                                         .status = "active",
                                         .created_at = now});
        insert.exec();
        const std::int64_t id = db.getLastInsertRowid();
        logger()->info("Created usage session {} for user {} automation {}", id, user_id, automation_id);
        return id;
    });
}

core::Result<void> complete_usage_session(SQLite::Database& db, std::int64_t session_id) {
    return close_session(db, session_id, "completed", "Completed");
}

core::Result<void> cancel_usage_session(SQLite::Database& db, std::int64_t session_id) {
    return close_session(db, session_id, "cancelled", "Cancelled");
}

core::Result<UsageStats> get_user_usage_stats(SQLite::Database& db, std::string_view user_id) {
    return guarded([&] {
        UsageStats stats;
        // COALESCE turns the sums for a user without sessions into 0 instead of NULL, so the
        // getInt reads below get numbers; COUNT(*) is already 0 in that case.
        SQLite::Statement all(db,
                              "SELECT COALESCE(SUM(billed_minutes), 0),\n"
                              "                COUNT(*),\n"
                              "                COALESCE(SUM(total_input_tokens), 0),\n"
                              "                COALESCE(SUM(total_output_tokens), 0),\n"
                              "                COALESCE(SUM(cache_read_tokens), 0),\n"
                              "                COALESCE(SUM(cache_creation_tokens), 0),\n"
                              "                COALESCE(SUM(api_calls), 0)\n"
                              "         FROM usage_sessions WHERE user_id = ?1");
        all.bind(1, std::string(user_id));
        // An aggregate without GROUP BY always returns one row, so the step's result is not
        // checked.
        all.executeStep();
        stats.total_billed_minutes = all.getColumn(0).getInt();
        stats.session_count = all.getColumn(1).getInt();
        // Columns 2 to 6 fill the totals in the order the SELECT lists them.
        stats.total = {all.getColumn(2).getInt64(), all.getColumn(3).getInt64(), all.getColumn(4).getInt64(),
                       all.getColumn(5).getInt64(), all.getColumn(6).getInt64()};

        // The month query has no count and no api_calls sum, so stats.month gets four values and
        // session_count covers all time.
        SQLite::Statement month(db,
                                "SELECT COALESCE(SUM(billed_minutes), 0),\n"
                                "                COALESCE(SUM(total_input_tokens), 0),\n"
                                "                COALESCE(SUM(total_output_tokens), 0),\n"
                                "                COALESCE(SUM(cache_read_tokens), 0),\n"
                                "                COALESCE(SUM(cache_creation_tokens), 0)\n"
                                "         FROM usage_sessions WHERE user_id = ?1 AND julianday(started_at) >= julianday(?2)");
        month.bind(1, std::string(user_id));
        month.bind(2, month_start_utc());
        month.executeStep();
        stats.month_billed_minutes = month.getColumn(0).getInt();
        stats.month = {month.getColumn(1).getInt64(), month.getColumn(2).getInt64(), month.getColumn(3).getInt64(),
                       month.getColumn(4).getInt64()};
        return stats;
    });
}

core::Result<std::vector<UsageSession>> get_user_sessions(SQLite::Database& db, std::string_view user_id,
                                                          std::int64_t limit) {
    return guarded([&] {
        SQLite::Statement query(db,
                                "SELECT id, user_id, automation_id, started_at, ended_at, total_seconds, "
                                "billed_minutes, status, created_at, total_input_tokens, total_output_tokens, "
                                "cache_read_tokens, cache_creation_tokens, api_calls, provider FROM "
                                "usage_sessions WHERE user_id = ?1 ORDER BY started_at DESC LIMIT ?2");
        query.bind(1, std::string(user_id));
        query.bind(2, limit);
        // Newest start first, at most limit rows; rows::Nulls::refused makes a NULL in a required
        // column fail the whole list through guarded.
        std::vector<UsageSession> sessions;
        while (query.executeStep()) sessions.push_back(rows::read<UsageSession>(query, rows::Nulls::refused));
        return sessions;
    });
}

}  // namespace repository::usage_session_repository
