#include "settings/service_token.hpp"

#include "configuration/state.hpp"
#include "repository/user_auth_repository.hpp"
#include "settings/credentials.hpp"

namespace settings::service_token {
namespace {

namespace user_auth_repository = repository::user_auth_repository;

std::string secret_name(const std::string& user_id) { return "user_auth_token:" + user_id; }

// What the user's row holds in its token column now (empty without a row).
core::Result<std::string> stored_column(const configuration::state::ServiceAccess& app, const std::string& user_id) {
    const auto auth = TRY(app.db([&](SQLite::Database& db) {
        return user_auth_repository::get_user_auth_by_user_id(db, user_id);
    }));
    return auth ? auth->auth_token : std::string();
}

}  // namespace

core::Result<entity::user_auth::UserAuth> save_sign_in(const configuration::state::ServiceAccess& app,
                                                       const std::string& user_id,
                                                       const std::optional<std::string>& email,
                                                       const std::string& token, const std::string& expires_at) {
    const auto column = TRY(credentials::store(secret_name(user_id), token, TRY(stored_column(app, user_id))));
    // The mask would mean "keep the stored token", which a new sign-in has none of.
    if (!column) return core::fail("The sign-in brought no token");
    auto auth = TRY(app.db_mut([&](SQLite::Database& db) {
        return user_auth_repository::create_or_update_user_auth(db, user_id, email, *column, expires_at);
    }));
    auth.auth_token = token;
    return auth;
}

core::Result<std::optional<std::string>> valid_token(const configuration::state::ServiceAccess& app,
                                                     const std::string& user_id) {
    const auto column = TRY(app.db([&](SQLite::Database& db) {
        return user_auth_repository::get_valid_auth_token(db, user_id);
    }));
    if (!column) return std::optional<std::string>();
    return std::optional<std::string>(TRY(credentials::resolve(secret_name(user_id), *column)));
}

core::Result<void> clear_sign_in(const configuration::state::ServiceAccess& app, const std::string& user_id) {
    const auto column = TRY(stored_column(app, user_id));
    TRY_VOID(app.db_mut([&](SQLite::Database& db) { return user_auth_repository::clear_user_auth(db, user_id); }));
    TRY_VOID(credentials::store(secret_name(user_id), "", column));
    return {};
}

}  // namespace settings::service_token
