#pragma once
// The sign-in of a user to the maker's cloud service: at most one row per user.
// The auth_token column holds what the settings layer gives it (the token, or the
// mark that the secret store keeps it).

#include <optional>
#include <string>

#include "core/result.hpp"
#include "entity/user_auth.hpp"

namespace SQLite {
class Database;
}

namespace repository::user_auth_repository {

using entity::user_auth::UserAuth;

// Updates the user's row (an absent e-mail clears a stored one) or inserts it.
core::Result<UserAuth> create_or_update_user_auth(SQLite::Database& db, const std::string& user_id,
                                                  const std::optional<std::string>& email, const std::string& token,
                                                  const std::string& expires_at);

core::Result<std::optional<UserAuth>> get_user_auth_by_user_id(SQLite::Database& db, const std::string& user_id);

// The token when its expiry is a time later than now; an expiry that is not a
// time counts as expired, and an empty token is never a valid one.
core::Result<std::optional<std::string>> get_valid_auth_token(SQLite::Database& db, const std::string& user_id);

core::Result<void> clear_user_auth(SQLite::Database& db, const std::string& user_id);

// Puts the user's row back as it was before a write: `previous` as read then,
// or no row when there was none.
core::Result<void> restore_user_auth(SQLite::Database& db, const std::string& user_id,
                                     const std::optional<UserAuth>& previous);

}  // namespace repository::user_auth_repository
