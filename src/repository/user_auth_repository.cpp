/*
 * Keeps at most one sign-in row per user in the user_auth table and reads it back. A save tries an
 * UPDATE first and inserts only when no row matched. After an update it re-reads the row, so the
 * id and created_at it returns come from the table. The valid-token read compares the stored
 * expiry with the clock. The restore call writes back a snapshot taken earlier with
 * get_user_auth_by_user_id, or deletes the row when that snapshot was empty.
 */
#include "repository/user_auth_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/log.hpp"
#include "core/time.hpp"
#include "repository/required_column.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::user_auth_repository {
namespace {

const auto& logger() {
    static auto log = core::logger_for("Vestrel::repository::user_auth_repository");
    return log;
}

// Shared by clear_user_auth and restore_user_auth. Deleting for a user with no row is not an
// error: exec just changes zero rows.
void delete_row(SQLite::Database& db, const std::string& user_id) {
    SQLite::Statement remove(db, "DELETE FROM user_auth WHERE user_id = ?1");
    remove.bind(1, user_id);
    remove.exec();
}

}  // namespace

core::Result<UserAuth> create_or_update_user_auth(SQLite::Database& db, const std::string& user_id,
                                                  const std::optional<std::string>& email, const std::string& token,
                                                  const std::string& expires_at) {
    // One timestamp serves as both created_at and updated_at. The UPDATE's SET list leaves out
    // created_at, so an existing row keeps its first one.
    const std::string now = core::time::now_rfc3339_utc();
    const UserAuth row{.user_id = user_id,
                       .email = email,
                       .auth_token = token,
                       .token_expires_at = expires_at,
                       .created_at = now,
                       .updated_at = now};
    // exec returns the number of changed rows. That is 0 when the user has no row yet, and it
    // decides between the update and insert paths.
    const int updated = TRY(guarded([&] {
        SQLite::Statement update(db,
                                 "UPDATE user_auth SET auth_token = :auth_token, token_expires_at = :token_expires_at, "
                                 "email = :email, updated_at = :updated_at WHERE user_id = :user_id");
        bind_fields(update, row);
        return update.exec();
    }));
    if (updated > 0) {
        // Re-reading gives the stored id and created_at, which `row` cannot supply for an existing
        // user. If the row is gone by then, the call fails rather than inventing one.
        auto row = TRY(get_user_auth_by_user_id(db, user_id));
        if (!row) return core::fail("Query returned no rows");
        return *row;
    }
    // No row matched, so a new one is inserted. Its id is the connection's last insert rowid, read
    // in the same block right after exec.
    const std::int64_t id = TRY(guarded([&] {
        SQLite::Statement insert(db,
                                 "INSERT INTO user_auth (user_id, email, auth_token, token_expires_at, created_at, "
                                 "updated_at) \n             VALUES (:user_id, :email, :auth_token, :token_expires_at, "
                                 ":created_at, :updated_at)");
        bind_fields(insert, row);
        insert.exec();
        return db.getLastInsertRowid();
    }));
    // Built from the arguments instead of being re-read: created_at and updated_at are both the
    // same `now`.
    return UserAuth{id, user_id, email, token, expires_at, now, now};
}

core::Result<std::optional<UserAuth>> get_user_auth_by_user_id(SQLite::Database& db, const std::string& user_id) {
    return guarded([&]() -> std::optional<UserAuth> {
        SQLite::Statement query(db,
                                "SELECT id, user_id, email, auth_token, token_expires_at, created_at, updated_at \n"
                                "         FROM user_auth WHERE user_id = ?1");
        query.bind(1, user_id);
        if (!query.executeStep()) return std::nullopt;
        auto auth = rows::read<UserAuth>(query, rows::Nulls::refused);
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
    // The warning keeps a malformed expiry visible in the log, while the caller just sees no
    // token.
    if (!expires) {
        logger()->warn("Stored token expiry '{}' is not a time; treating the token as expired", row->second);
        return std::optional<std::string>{};
    }
    // An expiry equal to now already counts as expired: an expiry of 12:00:00 read at 12:00:00
    // gives none. An empty token gives none even before its expiry.
    if (*expires <= core::time::now() || row->first.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(row->first)};
}

core::Result<void> clear_user_auth(SQLite::Database& db, const std::string& user_id) {
    // The log line is written only after the delete succeeded.
    TRY_VOID(guarded([&] { delete_row(db, user_id); }));
    logger()->info("Cleared auth for user: {}", user_id);
    return {};
}

core::Result<void> restore_user_auth(SQLite::Database& db, const std::string& user_id,
                                     const std::optional<UserAuth>& previous) {
    return guarded([&] {
        // No snapshot means the user had no row before the write, so the row that the write
        // inserted is deleted.
        if (!previous) return delete_row(db, user_id);
        // Unlike the sign-in update, this writes the snapshot's created_at back too, so the
        // restored row matches the earlier one except for its id, which the WHERE on user_id
        // leaves as it is.
        SQLite::Statement update(db,
                                 "UPDATE user_auth SET email = :email, auth_token = :auth_token, "
                                 "token_expires_at = :token_expires_at, created_at = :created_at, "
                                 "updated_at = :updated_at WHERE user_id = :user_id");
        bind_fields(update, *previous);
        update.exec();
    });
}

}  // namespace repository::user_auth_repository
