#include "repository/user_auth_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/log.hpp"
#include "core/time.hpp"
#include "platform/secrets/secrets.hpp"
#include "repository/required_column.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::user_auth_repository {
namespace {

const auto& logger() {
    static auto log = core::logger_for("Vestrel::repository::user_auth_repository");
    return log;
}

std::string secret_name(const std::string& user_id) { return "user_auth_token:" + user_id; }

// Puts the token into the secret store when one is active; returns what the
// row's auth_token column is to hold.
core::Result<std::string> stash_token(const std::string& user_id, const std::string& token) {
    auto store = platform::secrets::active_store();
    if (!store) return token;
    TRY_VOID(store->set(secret_name(user_id), token));
    return std::string();
}

// The token of a row: the secret store's when it holds one, else the column's.
std::string token_for(const std::string& user_id, std::string column_value) {
    auto store = platform::secrets::active_store();
    if (!store) return column_value;
    auto secret = store->get(secret_name(user_id));
    if (secret && *secret) return **secret;
    return column_value;
}

}  // namespace

core::Result<UserAuth> create_or_update_user_auth(SQLite::Database& db, const std::string& user_id,
                                                  const std::optional<std::string>& email, const std::string& token,
                                                  const std::string& expires_at) {
    const std::string now = core::time::now_rfc3339_utc();
    const std::string stored_token = TRY(stash_token(user_id, token));
    const int updated = TRY(guarded([&] {
        SQLite::Statement update(db,
                                 "UPDATE user_auth SET auth_token = ?1, token_expires_at = ?2, email = ?3, "
                                 "updated_at = ?4 WHERE user_id = ?5");
        update.bind(1, stored_token);
        update.bind(2, expires_at);
        bind_optional(update, 3, email);
        update.bind(4, now);
        update.bind(5, user_id);
        return update.exec();
    }));
    if (updated > 0) {
        auto row = TRY(get_user_auth_by_user_id(db, user_id));
        if (!row) return core::fail("Query returned no rows");
        return *row;
    }
    const std::int64_t id = TRY(guarded([&] {
        SQLite::Statement insert(db,
                                 "INSERT INTO user_auth (user_id, email, auth_token, token_expires_at, created_at, "
                                 "updated_at) \n             VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind(1, user_id);
        bind_optional(insert, 2, email);
        insert.bind(3, stored_token);
        insert.bind(4, expires_at);
        insert.bind(5, now);
        insert.bind(6, now);
        insert.exec();
        return db.getLastInsertRowid();
    }));
    return UserAuth{id, user_id, email, token, expires_at, now, now};
}

core::Result<std::optional<UserAuth>> get_user_auth_by_user_id(SQLite::Database& db, const std::string& user_id) {
    return guarded([&]() -> std::optional<UserAuth> {
        SQLite::Statement query(db,
                                "SELECT id, user_id, email, auth_token, token_expires_at, created_at, updated_at \n"
                                "         FROM user_auth WHERE user_id = ?1");
        query.bind(1, user_id);
        if (!query.executeStep()) return std::nullopt;
        UserAuth auth;
        auth.id = required_column(query, 0).getInt64();
        auth.user_id = required_column(query, 1).getString();
        if (auto email = query.getColumn(2); !email.isNull()) auth.email = email.getString();
        auth.auth_token = token_for(user_id, required_column(query, 3).getString());
        auth.token_expires_at = required_column(query, 4).getString();
        auth.created_at = required_column(query, 5).getString();
        auth.updated_at = required_column(query, 6).getString();
        return auth;
    });
}

core::Result<std::optional<std::string>> get_valid_auth_token(SQLite::Database& db, const std::string& user_id) {
    auto row = TRY(guarded([&]() -> std::optional<std::pair<std::string, std::string>> {
        SQLite::Statement query(db, "SELECT auth_token, token_expires_at FROM user_auth \n         WHERE user_id = ?1");
        query.bind(1, user_id);
        if (!query.executeStep()) return std::nullopt;
        return std::pair{required_column(query, 0).getString(), required_column(query, 1).getString()};
    }));
    if (!row) return std::optional<std::string>{};
    // Compared as instants: the sign-in may write the expiry in another form than ours.
    const auto expires = core::time::parse(row->second);
    if (!expires) {
        logger()->warn("Stored token expiry '{}' is not a time; treating the token as expired", row->second);
        return std::optional<std::string>{};
    }
    if (*expires <= core::time::now()) return std::optional<std::string>{};
    return std::optional<std::string>{token_for(user_id, std::move(row->first))};
}

core::Result<void> clear_user_auth(SQLite::Database& db, const std::string& user_id) {
    TRY_VOID(guarded([&] {
        SQLite::Statement remove(db, "DELETE FROM user_auth WHERE user_id = ?1");
        remove.bind(1, user_id);
        remove.exec();
    }));
    if (auto store = platform::secrets::active_store()) TRY_VOID(store->remove(secret_name(user_id)));
    logger()->info("Cleared auth for user: {}", user_id);
    return {};
}

}  // namespace repository::user_auth_repository
