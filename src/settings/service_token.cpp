/*
 * Keeps a user's cloud sign-in token in the user_auth row or, with a secret store active, in the
 * store under a per-user name, with the row holding the mask. Each public call holds pairing_mutex
 * for its whole run and takes the connection only inside app.db or app.db_mut, so the row and its
 * secret are changed and read as a pair. save_sign_in writes the row, then the secret, and
 * restores the row from a snapshot when the secret write fails.
 */
#include "settings/service_token.hpp"

#include <mutex>

#include "configuration/state.hpp"
#include "core/log.hpp"
#include "platform/secrets/secrets.hpp"
#include "repository/user_auth_repository.hpp"
#include "settings/credentials.hpp"

namespace settings::service_token {
namespace {

namespace user_auth_repository = repository::user_auth_repository;
using entity::user_auth::UserAuth;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel::settings::service_token");
    return logger;
}

// Taken before the connection lock, never inside it.
std::mutex& pairing_mutex() {
    static std::mutex mutex;
    return mutex;
}

// For user "u1" the secret is kept under "user_auth_token:u1".
std::string secret_name(const std::string& user_id) { return "user_auth_token:" + user_id; }

core::Result<std::optional<UserAuth>> stored_row(const configuration::state::ServiceAccess& app,
                                                 const std::string& user_id) {
    return app.db(
        [&](SQLite::Database& db) { return user_auth_repository::get_user_auth_by_user_id(db, user_id); });
}

std::optional<std::string> signed_out(const std::string& user_id, std::string_view reason) {
    log()->warn("The sign-in token of {} {}; the user counts as signed out", user_id, reason);
    return std::nullopt;
}

}  // namespace

core::Result<UserAuth> save_sign_in(const configuration::state::ServiceAccess& app,
                                    const std::string& user_id, const std::optional<std::string>& email,
                                    const std::string& token, const std::string& expires_at) {
    // The mask would mean "keep the stored token", which a new sign-in has none of.
    if (token.empty() || token == credentials::secret_mask) return core::fail("The sign-in brought no token");
    std::lock_guard pairing(pairing_mutex());
    // The snapshot is read before any write, so restore_user_auth can put back exactly this row,
    // or remove the new one when this is none.
    const auto previous = TRY(stored_row(app, user_id));
    // Read once, so the column written and whether the secret step runs follow the same answer.
    const bool in_secret_store = platform::secrets::active_store() != nullptr;
    const std::string column = in_secret_store ? std::string(credentials::secret_mask) : token;
    auto auth = TRY(app.db_mut([&](SQLite::Database& db) {
        return user_auth_repository::create_or_update_user_auth(db, user_id, email, column, expires_at);
    }));
    if (in_secret_store) {
        // With the mask as the stored row and a real token, store writes the secret to the store
        // and updates the cache.
        if (auto kept = credentials::store(secret_name(user_id), token, column); !kept) {
            auto restored = app.db_mut([&](SQLite::Database& db) {
                return user_auth_repository::restore_user_auth(db, user_id, previous);
            });
            // A failed restore is only logged; the caller still gets the secret store's error.
            if (!restored)
                log()->error("Failed to put back the sign-in of {}: {}", user_id, restored.error());
            return core::fail(kept.error());
        }
    }
    // The returned row carries the real token, not the mask written to the table.
    auth.auth_token = token;
    return auth;
}

core::Result<std::optional<std::string>> valid_token(const configuration::state::ServiceAccess& app,
                                                     const std::string& user_id) {
    std::lock_guard pairing(pairing_mutex());
    const auto column = TRY(app.db([&](SQLite::Database& db) {
        return user_auth_repository::get_valid_auth_token(db, user_id);
    }));
    // None (no row, expired, or an empty token) and a token kept in the row are returned as they
    // are; only the mask needs the store.
    if (!column || *column != credentials::secret_mask) return column;
    if (!platform::secrets::active_store())
        return signed_out(user_id, "is kept in a secret store that does not answer");
    auto secret = TRY(credentials::kept_secret(secret_name(user_id)));
    // An empty secret counts as missing.
    if (!secret || secret->empty()) return signed_out(user_id, "is missing from the secret store");
    return secret;
}

core::Result<void> clear_sign_in(const configuration::state::ServiceAccess& app, const std::string& user_id) {
    std::lock_guard pairing(pairing_mutex());
    // The row goes first; if deleting it fails, the secret is left alone and the error is
    // returned.
    TRY_VOID(app.db_mut([&](SQLite::Database& db) { return user_auth_repository::clear_user_auth(db, user_id); }));
    // Without a store this does nothing. With one, it removes any secret under this name, whatever
    // the row held.
    if (auto removed = credentials::remove_secret(secret_name(user_id)); !removed)
        log()->warn("The sign-in token of {} stays in the secret store: {}", user_id, removed.error());
    return {};
}

}  // namespace settings::service_token
