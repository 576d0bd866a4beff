/*
 * Goes over every settings row once. Each credential row that does not already hold the mask is
 * settled with the active secret store, and the row is rewritten to the mask or to the empty text.
 * Other rows are skipped.
 */
#include "settings/credential_migration.hpp"

#include "configuration/settings_keys.hpp"
#include "core/log.hpp"
#include "platform/secrets/secrets.hpp"
#include "repository/settings_repository.hpp"
#include "settings/credentials.hpp"

namespace settings::credential_migration {

namespace settings_repository = repository::settings_repository;

core::Result<int> move_credentials_to_secret_store(SQLite::Database& db) {
    static auto log = core::logger_for("Vestrel::settings::credential_migration");
    auto secrets = platform::secrets::active_store();
    // Without a store nothing can move, so the rows stay as they are and the count is 0.
    if (!secrets) return 0;
    const auto rows = TRY(settings_repository::get_settings(db));
    int changed = 0;
    for (const auto& row : rows) {
        const auto& key = row.setting_key;
        if (!configuration::settings_keys::is_credential_key(key) || row.setting_value == credentials::secret_mask)
            continue;
        std::string_view row_value = credentials::secret_mask;
        if (row.setting_value == credentials::cleared_mark) {
            TRY_VOID(credentials::remove_secret(key));
            log->info("Removed {} from the secret store: it was cleared while the store was unavailable", key);
            // A cleared row becomes empty, the never-set state, once the store no longer keeps the
            // secret.
            row_value = "";
        } else if (row.setting_value.empty()) {
            // An empty row is left alone unless the store holds a secret under that key; then the
            // row gets the mask.
            if (!TRY(secrets->get(key))) continue;
            log->info("Found {} in the secret store", key);
        } else {
            // Passing the value as its own stored row makes store write it to the secret store.
            // The row then gets the mask that row_value already holds.
            TRY_VOID(credentials::store(key, row.setting_value, row.setting_value));
            log->info("Moved {} into the secret store", key);
        }
        // A failure returns early: rows handled before it stay changed, and later ones are
        // untouched.
        TRY_VOID(settings_repository::insert_or_update_setting(db, {key, std::string(row_value)}));
        ++changed;
    }
    return changed;
}

}  // namespace settings::credential_migration
