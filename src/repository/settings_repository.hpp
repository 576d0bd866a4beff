#pragma once
// Queries of the settings table. Values are stored as given: what a credential's
// row holds (its value, or the mark that the secret store keeps it) is decided
// by the settings layer above.

#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "entity/setting.hpp"

namespace SQLite {
class Database;
}

namespace repository::settings_repository {

// Stores one key with its value, creating the row when missing.
core::Result<void> insert_or_update_setting(SQLite::Database& db, const entity::setting::Setting& setting);

// Never fails: a missing row or any error gives the key with the empty value.
core::Result<entity::setting::Setting> get_setting(SQLite::Database& db, const std::string& key);

// The stored value, none when the row is missing; unlike get_setting, a failed
// read is an error, for readers that must not take a failure for a default.
core::Result<std::optional<std::string>> find_setting_value(SQLite::Database& db, const std::string& key);

// Every row in storage order.
core::Result<std::vector<entity::setting::Setting>> get_settings(SQLite::Database& db);

}  // namespace repository::settings_repository
