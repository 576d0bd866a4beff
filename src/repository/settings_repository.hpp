#pragma once
// Queries of the settings table. Credential keys go through the secret store when
// one is active (their rows then hold the empty text), so callers read and write
// them like any other key.

#include <string>
#include <vector>

#include "configuration/settings.hpp"
#include "core/result.hpp"
#include "entity/setting.hpp"

namespace SQLite {
class Database;
}

namespace repository::settings_repository {

// Stores one key with its value, creating the row when missing. Writing the
// secret mask to a credential key leaves it unchanged.
core::Result<void> insert_or_update_setting(SQLite::Database& db, const entity::setting::Setting& setting);

// Never fails: a missing row or any error gives the key with the empty value.
core::Result<entity::setting::Setting> get_setting(SQLite::Database& db, const std::string& key);

// Every row in storage order; credential values are replaced by the secret mask
// when set and by the empty text when not.
core::Result<std::vector<entity::setting::Setting>> get_settings(SQLite::Database& db);

// Saves the page's settings record as its 17 rows; stops at the first failure.
core::Result<void> save_settings(SQLite::Database& db, const configuration::settings::Settings& settings);

// Moves credentials that an earlier start left in their rows into the active
// secret store; does nothing without one. Returns how many were moved.
core::Result<int> move_credentials_to_secret_store(SQLite::Database& db);

}  // namespace repository::settings_repository
