/*
 * Thin wrappers that run one usage-session, run-memory or extracted-data operation against the
 * database obtained through app.db and return that operation's Result. A run opens a session
 * (which yields its id), may overwrite its seconds and token totals, and then closes it as
 * completed or cancelled. The seconds update matches only rows whose status is still 'active', so
 * seconds sent after the close change nothing. Memory entries and extracted records are keyed by
 * run id, and planner_records_by_type reads extracted records back by type.
 */
#include "repository/run_usage_records.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "repository/run_memory_repository.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"
#include "repository/task_extracted_data_repository.hpp"
#include "repository/usage_session_repository.hpp"

namespace repository::run_usage_records {

using entity::usage_session::UsageSession;

core::Result<std::int64_t> open_usage_session(const ServiceAccess& app, std::string_view user_id,
                                              std::int64_t automation_id) {
    return app.db([&](SQLite::Database& db) {
        return repository::usage_session_repository::create_usage_session(db, user_id, automation_id);
    });
}

// The seconds are a running total, not an increment: the column is overwritten on each call.
core::Result<int> update_usage_seconds(const ServiceAccess& app, std::int64_t session_id, std::int32_t seconds) {
    return app.db([&](SQLite::Database& db) {
        return repository::guarded([&] {
            SQLite::Statement update(
                db, "UPDATE usage_sessions SET total_seconds = :total_seconds WHERE id = :id AND status = 'active'");
            repository::bind_fields(update, UsageSession{.id = session_id, .total_seconds = seconds});
            // exec gives the number of changed rows, so 0 means the id is unknown or the session
            // is no longer active.
            return update.exec();
        });
    });
}

// Unlike update_usage_seconds there is no status condition, so totals can still be written after
// the session was closed; the result is the changed row count, 0 for an unknown id.
core::Result<int> store_usage_totals(const ServiceAccess& app, std::int64_t session_id, const TokenUsage& totals,
                                     std::string_view provider_name) {
    return app.db([&](SQLite::Database& db) {
        return repository::guarded([&] {
            SQLite::Statement update(db,
                                     "UPDATE usage_sessions\n"
                                     "         SET total_input_tokens = :total_input_tokens,\n"
                                     "             total_output_tokens = :total_output_tokens,\n"
                                     "             cache_read_tokens = :cache_read_tokens,\n"
                                     "             cache_creation_tokens = :cache_creation_tokens,\n"
                                     "             api_calls = :api_calls,\n"
                                     "             provider = :provider\n"
                                     "         WHERE id = :id");
            // The token and api_calls parameters come from the entity's usage field; provider_name
            // is copied into a std::string because the entity field holds one.
            repository::bind_fields(update, UsageSession{.id = session_id,
                                                         .usage = totals,
                                                         .provider = std::string(provider_name)});
            return update.exec();
        });
    });
}

// completed picks complete_usage_session, otherwise cancel_usage_session; either one gets the same
// session id, and its failure is returned as is.
core::Result<void> close_usage_session(const ServiceAccess& app, std::int64_t session_id, bool completed) {
    return app.db([&](SQLite::Database& db) {
        return completed ? repository::usage_session_repository::complete_usage_session(db, session_id)
                         : repository::usage_session_repository::cancel_usage_session(db, session_id);
    });
}

core::Result<std::int64_t> log_run_memory_entry(const ServiceAccess& app, std::int64_t run_id,
                                                std::string_view entry) {
    return app.db([&](SQLite::Database& db) { return repository::run_memory_repository::insert_entry(db, run_id, entry); });
}

core::Result<std::vector<std::int64_t>> store_extracted_records(
    const ServiceAccess& app, std::int64_t run_id, std::int64_t automation_id,
    const std::vector<entity::task_extracted_data::ExtractedDataRecord>& records) {
    return app.db([&](SQLite::Database& db) {
        return repository::task_extracted_data_repository::insert_extracted_data_batch(db, run_id, automation_id,
                                                                                       records);
    });
}

// limit and record_type are passed on unchecked; any bounds are applied by the planner query.
core::Result<std::vector<entity::task_extracted_data::TaskExtractedData>> planner_records_by_type(
    const ServiceAccess& app, std::string_view record_type, std::int64_t limit) {
    return app.db([&](SQLite::Database& db) {
        return repository::task_extracted_data_repository::get_records_by_type_for_planner(db, record_type, limit);
    });
}

}  // namespace repository::run_usage_records
