/*
 * Reads and writes single settings through the service's database access: reads run
 * settings_repository::get_setting through app.db, and writes run the upsert through app.db_mut.
 * The value and flag readers both go through read_setting_record, so they see a failed read the
 * same way as an unset key.
 */
#include "repository/settings_access.hpp"

#include "configuration/settings_keys.hpp"
#include "configuration/state.hpp"
#include "repository/settings_repository.hpp"

namespace repository::settings_access {

entity::setting::Setting read_setting_record(const configuration::state::ServiceAccess& app, const std::string& key) {
    auto record = app.db([&](SQLite::Database& db) { return settings_repository::get_setting(db, key); });
    // A failure reported by the access wrapper also becomes the key with an empty value, as
    // get_setting already does for a missing row.
    if (!record) return {key, ""};
    return *record;
}

std::string read_setting_value(const configuration::state::ServiceAccess& app, const std::string& key) {
    return read_setting_record(app, key).setting_value;
}

bool read_setting_flag(const configuration::state::ServiceAccess& app, const std::string& key) {
    // An unset or unreadable key hands flag_value the empty string.
    return configuration::settings_keys::flag_value(read_setting_value(app, key));
}

core::Result<void> write_setting(const configuration::state::ServiceAccess& app, const std::string& key,
                                 const std::string& value) {
    // Writes go through db_mut, unlike the reads.
    return app.db_mut([&](SQLite::Database& db) {
        return settings_repository::insert_or_update_setting(db, {key, value});
    });
}

}  // namespace repository::settings_access
