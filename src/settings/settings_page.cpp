/*
 * Lists and saves the whole settings page. The list shows credentials only as the mask or the
 * empty text. A save sends each credential through credentials::store and then writes all rows in
 * one db_mut call.
 */
#include "settings/settings_page.hpp"

#include <map>

#include "configuration/settings_keys.hpp"
#include "configuration/state.hpp"
#include "repository/settings_repository.hpp"
#include "settings/credentials.hpp"

namespace settings::settings_page {

using configuration::settings_keys::is_credential_key;
using entity::setting::Setting;
namespace settings_repository = repository::settings_repository;

namespace {

core::Result<std::vector<Setting>> list_rows(const configuration::state::ServiceAccess& app) {
    return app.db([](SQLite::Database& db) { return settings_repository::get_settings(db); });
}

}  // namespace

core::Result<std::vector<Setting>> list_settings(const configuration::state::ServiceAccess& app) {
    auto rows = TRY(list_rows(app));
    for (auto& row : rows) {
        if (is_credential_key(row.setting_key)) row.setting_value = credentials::masked(row.setting_value);
    }
    return rows;
}

core::Result<void> save_settings(const configuration::state::ServiceAccess& app,
                                 const configuration::settings::Settings& record) {
    std::map<std::string, std::string> stored;
    // The rows as stored before the save tell store whether each credential was set. A key with no
    // row reads as empty through operator[].
    for (auto& row : TRY(list_rows(app))) stored.emplace(std::move(row.setting_key), std::move(row.setting_value));

    std::vector<Setting> rows;
    core::Result<void> stored_all;
    for (auto& row : configuration::settings::setting_rows(record)) {
        if (!is_credential_key(row.setting_key)) {
            rows.push_back(std::move(row));
            continue;
        }
        auto row_value = credentials::store(row.setting_key, row.setting_value, stored[row.setting_key]);
        if (!row_value) {
            // A store failure stops the loop, but the rows gathered before it, including
            // credentials already written to the store, are still written. The failure is returned
            // afterwards.
            stored_all = core::fail(row_value.error());
            break;
        }
        // None from store is the mask, meaning unchanged, so no row is written for that key.
        if (*row_value) rows.push_back({std::move(row.setting_key), std::move(**row_value)});
    }
    TRY_VOID(app.db_mut([&](SQLite::Database& db) -> core::Result<void> {
        // The first failed row write returns at once, and the remaining rows are not written.
        for (const auto& row : rows) TRY_VOID(settings_repository::insert_or_update_setting(db, row));
        return {};
    }));
    return stored_all;
}

}  // namespace settings::settings_page
