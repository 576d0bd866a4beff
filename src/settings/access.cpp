/*
 * Reads and writes one setting at a time through the application state. Credential keys go through
 * the credentials layer, so callers see and give plain values while the row may hold only a mask.
 * Each call holds the connection through app.db or app.db_mut only for the repository call, and
 * the credential step runs after that call returns.
 */
#include "settings/access.hpp"

#include "configuration/settings_keys.hpp"
#include "configuration/state.hpp"
#include "core/log.hpp"
#include "repository/settings_repository.hpp"
#include "settings/credentials.hpp"

namespace settings::access {

using configuration::settings_keys::is_credential_key;
namespace settings_repository = repository::settings_repository;

entity::setting::Setting read_setting_record(const configuration::state::ServiceAccess& app, const std::string& key) {
    auto record = app.db([&](SQLite::Database& db) { return settings_repository::get_setting(db, key); });
    // Any failed lookup reads as the key with an empty value.
    if (!record) return {key, ""};
    if (!is_credential_key(key)) return *record;
    // resolve may call the secret store; it runs after app.db has returned.
    auto value = credentials::resolve(key, record->setting_value);
    if (!value) {
        static auto log = core::logger_for("Vestrel::settings::access");
        log->warn("Could not read {}: {}", key, value.error());
        return {key, ""};
    }
    return {key, std::move(*value)};
}

std::string read_setting_value(const configuration::state::ServiceAccess& app, const std::string& key) {
    return read_setting_record(app, key).setting_value;
}

bool read_setting_flag(const configuration::state::ServiceAccess& app, const std::string& key) {
    return configuration::settings_keys::flag_value(read_setting_value(app, key));
}

core::Result<void> write_setting(const configuration::state::ServiceAccess& app, const std::string& key,
                                 const std::string& value) {
    std::optional<std::string> row_value = value;
    if (is_credential_key(key)) {
        // The current row decides what store does: emptying a credential whose row is already
        // empty needs no store call.
        const auto stored = TRY(app.db([&](SQLite::Database& db) { return settings_repository::get_setting(db, key); }));
        row_value = TRY(credentials::store(key, value, stored.setting_value));
    }
    // None from store is the mask, meaning unchanged, so no row is written.
    if (!row_value) return {};
    return app.db_mut([&](SQLite::Database& db) {
        return settings_repository::insert_or_update_setting(db, {key, *row_value});
    });
}

}  // namespace settings::access
