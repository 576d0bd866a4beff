#include "repository/settings_repository.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "configuration/settings_keys.hpp"
#include "core/log.hpp"
#include "platform/secrets/secrets.hpp"
#include "repository/rows.hpp"

namespace repository::settings_repository {
namespace {

using configuration::settings_keys::is_credential_key;
using configuration::settings_keys::secret_mask;
using entity::setting::Setting;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel::repository::settings_repository");
    return logger;
}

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

core::Result<void> write_row(SQLite::Database& db, const std::string& key, const std::string& value) {
    try {
        for (const char* sql : write_row_statements) {
            SQLite::Statement statement(db, sql);
            statement.bind("@setting_key", key);
            statement.bind("@setting_value", value);
            statement.exec();
        }
        return {};
    } catch (const std::exception& e) {
        return core::fail(e.what());
    }
}

std::string read_row(SQLite::Database& db, const std::string& key) {
    try {
        SQLite::Statement query(db, "SELECT * FROM settings WHERE setting_key = @setting_key LIMIT 1");
        query.bind("@setting_key", key);
        if (query.executeStep()) return rows::text(query, "setting_value");
    } catch (const std::exception&) {
        // A failed read reads as not set.
    }
    return {};
}

// The credential's value: the secret store's when it holds one, else the row's
// (left there by a start without a secret service).
std::string credential_value(const std::string& key, std::string row_value) {
    auto store = platform::secrets::active_store();
    if (!store) return row_value;
    auto secret = store->get(key);
    if (secret && *secret) return **secret;
    return row_value;
}

}  // namespace

core::Result<void> insert_or_update_setting(SQLite::Database& db, const Setting& setting) {
    if (!is_credential_key(setting.setting_key)) return write_row(db, setting.setting_key, setting.setting_value);
    if (setting.setting_value == secret_mask) return {};

    auto store = platform::secrets::active_store();
    if (!store) return write_row(db, setting.setting_key, setting.setting_value);
    auto stored = setting.setting_value.empty() ? store->remove(setting.setting_key)
                                                : store->set(setting.setting_key, setting.setting_value);
    if (!stored) return stored;
    // The row stays, empty, so that the key is listed like any other.
    return write_row(db, setting.setting_key, "");
}

core::Result<Setting> get_setting(SQLite::Database& db, const std::string& key) {
    auto value = read_row(db, key);
    if (is_credential_key(key)) value = credential_value(key, std::move(value));
    return Setting{key, std::move(value)};
}

core::Result<std::vector<Setting>> get_settings(SQLite::Database& db) {
    std::vector<Setting> settings;
    try {
        SQLite::Statement query(db, "SELECT * FROM settings");
        while (query.executeStep()) settings.push_back(rows::setting(query));
    } catch (const std::exception& e) {
        return core::fail(e.what());
    }
    for (auto& setting : settings) {
        if (!is_credential_key(setting.setting_key)) continue;
        const bool set = !credential_value(setting.setting_key, setting.setting_value).empty();
        setting.setting_value = set ? std::string(secret_mask) : std::string();
    }
    return settings;
}

core::Result<void> save_settings(SQLite::Database& db, const configuration::settings::Settings& settings) {
    for (const auto& row : configuration::settings::setting_rows(settings)) TRY_VOID(insert_or_update_setting(db, row));
    return {};
}

core::Result<int> move_credentials_to_secret_store(SQLite::Database& db) {
    auto store = platform::secrets::active_store();
    if (!store) return 0;
    std::vector<Setting> plain;
    try {
        SQLite::Statement query(db, "SELECT * FROM settings WHERE setting_value <> ''");
        while (query.executeStep()) {
            auto row = rows::setting(query);
            if (is_credential_key(row.setting_key)) plain.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        return core::fail(e.what());
    }
    for (const auto& row : plain) {
        TRY_VOID(store->set(row.setting_key, row.setting_value));
        TRY_VOID(write_row(db, row.setting_key, ""));
        log()->info("Moved {} into the secret store", row.setting_key);
    }
    return static_cast<int>(plain.size());
}

}  // namespace repository::settings_repository
