/*
 * Runs the SQL for the settings table on the caller's connection. It offers an upsert made of an
 * insert that skips existing keys followed by an update, a lookup that turns any failure into the
 * key with an empty value, a lookup that reports failures, and a full scan. Parameters are bound
 * by name, and SQLiteCpp exceptions become core::Result errors except in get_setting, which
 * swallows them.
 */
#include "repository/settings_repository.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "repository/rows.hpp"
#include "repository/sql_params.hpp"

namespace repository::settings_repository {
namespace {

using entity::setting::Setting;

// Insert when missing, then update: two statements, no transaction (the caller
// holds the connection's lock, so nothing interleaves).
constexpr const char* write_row_statements[] = {
    "\n    INSERT INTO settings (setting_key, setting_value)\n"
    "    VALUES (@setting_key, @setting_value)\n"
    "    ON CONFLICT(setting_key) DO NOTHING;",
    "\n    UPDATE settings\n"
    "    SET setting_value = @setting_value\n"
    "    WHERE setting_key = @setting_key;",
};

}  // namespace

core::Result<void> insert_or_update_setting(SQLite::Database& db, const Setting& setting) {
    try {
        // Order matters: the insert creates the row only for a new key, then the update sets the
        // value in both cases; for a key already present only the update changes anything.
        for (const char* sql : write_row_statements) {
            SQLite::Statement statement(db, sql);
            // Binds the record's fields to the @setting_key and @setting_value names in each
            // statement.
            bind_fields(statement, setting);
            statement.exec();
        }
        return {};
    } catch (const std::exception& e) {
        // A failure in the second statement still returns an error, though the insert of a new key
        // has already stored its value.
        return core::fail(e.what());
    }
}

core::Result<Setting> get_setting(SQLite::Database& db, const std::string& key) {
    try {
        SQLite::Statement query(db, "SELECT * FROM settings WHERE setting_key = @setting_key LIMIT 1");
        query.bind("@setting_key", key);
        // ON CONFLICT(setting_key) needs the key to be unique, so LIMIT 1 only stops the scan
        // early.
        if (query.executeStep()) return rows::read<Setting>(query);
    } catch (const std::exception&) {
        // A failed read reads as not set.
    }
    return Setting{key, ""};
}

core::Result<std::optional<std::string>> find_setting_value(SQLite::Database& db, const std::string& key) {
    try {
        SQLite::Statement query(db, "SELECT setting_value FROM settings WHERE setting_key = @setting_key LIMIT 1");
        query.bind("@setting_key", key);
        // No row is a success holding no value, so callers can tell an unset key from a failed
        // read.
        if (!query.executeStep()) return std::optional<std::string>();
        return std::optional<std::string>(query.getColumn(0).getString());
    } catch (const std::exception& e) {
        return core::fail(e.what());
    }
}

core::Result<std::vector<Setting>> get_settings(SQLite::Database& db) {
    std::vector<Setting> settings;
    try {
        SQLite::Statement query(db, "SELECT * FROM settings");
        while (query.executeStep()) settings.push_back(rows::read<Setting>(query));
    } catch (const std::exception& e) {
        return core::fail(e.what());
    }
    return settings;
}

}  // namespace repository::settings_repository
