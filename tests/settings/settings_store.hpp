#pragma once
// The managed state over a fresh database, as the settings layer receives it,
// with the raw rows at hand to show what was stored.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <string>

#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "support/temp_dir.hpp"

namespace settings_test {

class SettingsStore : public testing::Test {
protected:
    SettingsStore() { state.set_connection(configuration::database::initialize_database(dir.path()).value()); }

    // What the settings row holds, or "<no row>".
    std::string row(const std::string& key) {
        return first_text("SELECT setting_value FROM settings WHERE setting_key = ?1", key);
    }

    // The first column of the first row `sql` selects with `parameter`, or "<no row>".
    std::string first_text(const std::string& sql, const std::string& parameter) {
        return state
            .db([&](SQLite::Database& db) {
                SQLite::Statement query(db, sql);
                query.bind(1, parameter);
                return query.executeStep() ? query.getColumn(0).getString() : std::string("<no row>");
            })
            .value();
    }

    test_support::TempDir dir;
    configuration::state::AppState state;
};

}  // namespace settings_test
