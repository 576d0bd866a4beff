/*
 * Reads usage for the page and shapes it into JSON objects with camelCase keys. The two session
 * commands first resolve the current user from the settings table. They then query that user's
 * usage sessions through `app().db`, which runs each lambda with the database connection. The
 * history also looks up each row's automation to get its name. The standalone tally comes from the
 * usage tracker's in-memory snapshot instead of the database, so it needs no user.
 */
#include "commands/usage_commands.hpp"

#include <fmt/format.h>

#include "engine/usage_tracker.hpp"
#include "repository/automation_repository.hpp"
#include "repository/settings_repository.hpp"
#include "repository/usage_session_repository.hpp"

namespace commands::usage_commands {
namespace {

namespace usage_sessions = repository::usage_session_repository;

// The signed-in user; the empty text when nobody is, "default_user" only when
// the setting cannot be read at all.
std::string current_user_id(const AppContext& app) {
    // The setting is read again on each command, so a change to the stored user takes effect on
    // the next call. The stored value is used as it is, even when it is empty.
    const auto setting =
        app.db([](SQLite::Database& db) { return repository::settings_repository::get_setting(db, "user_id"); });
    return setting ? setting->setting_value : "default_user";
}

std::string automation_name(const AppContext& app, std::int64_t automation_id) {
    const auto automation = app.db([&](SQLite::Database& db) {
        return repository::automation_repository::get_automation_by_id(db, automation_id);
    });
    // A failed lookup and an automation that is no longer found both give "Unknown", so one bad
    // row does not fail the whole history.
    return automation && *automation ? (*automation)->name : "Unknown";
}

}  // namespace

core::Result<nlohmann::ordered_json> get_usage_stats(const Invocation& call) {
    const auto user_id = current_user_id(call.app());
    const auto stats =
        call.app().db([&](SQLite::Database& db) { return usage_sessions::get_user_usage_stats(db, user_id); });
    // A failed query fails the command with the store's reason; no partial figures are returned.
    if (!stats) return core::fail(fmt::format("Failed to get usage stats: {}", stats.error()));
    return nlohmann::ordered_json{
        {"totalMinutes", stats->total_billed_minutes},
        {"sessionsCount", stats->session_count},
        {"currentMonthMinutes", stats->month_billed_minutes},
        {"totalInputTokens", stats->total.input_tokens},
        {"totalOutputTokens", stats->total.output_tokens},
        {"cacheReadTokens", stats->total.cache_read_tokens},
        {"cacheCreationTokens", stats->total.cache_creation_tokens},
        {"currentMonthInputTokens", stats->month.input_tokens},
        {"currentMonthOutputTokens", stats->month.output_tokens},
        {"currentMonthCacheReadTokens", stats->month.cache_read_tokens},
        {"currentMonthCacheCreationTokens", stats->month.cache_creation_tokens},
        {"totalApiCalls", static_cast<std::int32_t>(stats->total.api_calls)},
    };
}

core::Result<nlohmann::ordered_json> get_usage_history(const Invocation& call) {
    const auto user_id = current_user_id(call.app());
    // The limit is passed unchanged to the repository, which decides what a negative value means.
    const auto limit = call.arg<std::int32_t>("limit");
    const auto sessions = call.app().db(
        [&](SQLite::Database& db) { return usage_sessions::get_user_sessions(db, user_id, limit); });
    if (!sessions) return core::fail(fmt::format("Failed to get usage history: {}", sessions.error()));
    auto items = nlohmann::ordered_json::array();
    for (const auto& session : *sessions) {
        // Each row costs one more database call for its automation name, so a history of 20
        // sessions makes 21 queries in all. endedAt stays null while a session has no end time.
        items.push_back({
            {"id", session.id},
            {"automationId", session.automation_id},
            {"automationName", automation_name(call.app(), session.automation_id)},
            {"startedAt", session.started_at},
            {"endedAt", session.ended_at ? nlohmann::ordered_json(*session.ended_at) : nlohmann::ordered_json()},
            {"totalSeconds", session.total_seconds},
            {"billedMinutes", session.billed_minutes},
            {"status", session.status},
            {"totalInputTokens", session.usage.input_tokens},
            {"totalOutputTokens", session.usage.output_tokens},
            {"cacheReadTokens", session.usage.cache_read_tokens},
            {"cacheCreationTokens", session.usage.cache_creation_tokens},
            {"apiCalls", static_cast<std::int32_t>(session.usage.api_calls)},
            {"provider", session.provider},
        });
    }
    return items;
}

core::Result<nlohmann::ordered_json> get_standalone_tally(const Invocation&) {
    // The snapshot is a copy taken at this moment; calls made after it show up only on the next
    // call of this command.
    const auto tally = engine::usage_tracker::snapshot_standalone_tally();
    // lastProvider is the empty text until some call made outside runs has recorded a provider.
    return nlohmann::ordered_json{
        {"inputTokens", static_cast<std::uint64_t>(tally.usage.input_tokens)},
        {"outputTokens", static_cast<std::uint64_t>(tally.usage.output_tokens)},
        {"cacheReadTokens", static_cast<std::uint64_t>(tally.usage.cache_read_tokens)},
        {"cacheCreationTokens", static_cast<std::uint64_t>(tally.usage.cache_creation_tokens)},
        {"calls", static_cast<std::uint64_t>(tally.usage.api_calls)},
        {"lastProvider",
         tally.last_provider ? std::string(engine::llm_providers::provider::provider_name(*tally.last_provider)) : ""},
    };
}

}  // namespace commands::usage_commands
