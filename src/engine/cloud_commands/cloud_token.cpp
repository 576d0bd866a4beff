/*
 * Finds the signed-in user's id in settings and asks the service-token layer for that user's valid
 * token. find_jwt reports a missing token as none, and get_jwt turns none into a sign-in error for
 * callers that must send a request.
 */
#include "engine/cloud_commands/cloud_token.hpp"

#include <fmt/format.h>

#include "repository/settings_repository.hpp"
#include "settings/service_token.hpp"

namespace engine::cloud_commands {

core::Result<std::optional<std::string>> find_jwt(const configuration::state::ServiceAccess& app) {
    // A missing row names the empty user, as the settings reader gives it.
    auto user = app.db([](SQLite::Database& db) { return repository::settings_repository::find_setting_value(db, "user_id"); });
    if (!user) return core::fail(fmt::format("Failed to fetch auth token: {}", user.error()));
    auto token = settings::service_token::valid_token(app, user->value_or(""));
    if (!token) return core::fail(fmt::format("Failed to fetch auth token: {}", token.error()));
    return std::move(*token);
}

core::Result<std::string> get_jwt(const configuration::state::ServiceAccess& app) {
    auto token = TRY(find_jwt(app));
    // Store and token-layer failures keep their "Failed to fetch auth token" message; only a
    // lookup that succeeded without a token gets this one.
    if (!token) return core::fail("No valid auth token — please sign in.");
    return std::move(*token);
}

}  // namespace engine::cloud_commands
