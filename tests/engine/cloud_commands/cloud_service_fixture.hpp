/*
 * Tests call attach with their own AppState first. attach stores the pointer that sign_in,
 * sign_out and first_text use, and opens the database under the temporary folder. It also writes
 * user_id u1, signs that user in and saves one automation, keeping its id in automation_id.
 * sign_out lets a test reach the signed-out paths, and sign_in restores the token afterwards.
 */
#pragma once
// A store with a signed-in user and one automation, and the cloud service played
// by a loopback mock that VESTREL_CLOUD_URL points at.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "core/time.hpp"
#include "repository/automation_repository.hpp"
#include "settings/access.hpp"
#include "settings/service_token.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_stop_flag.hpp"
#include "support/temp_dir.hpp"

namespace cloud_test {

class CloudServiceFixture : public testing::Test {
protected:
    void attach(configuration::state::AppState& store) {
        store_ = &store;
        store.set_connection(configuration::database::initialize_database(dir / "data").value());
        ASSERT_TRUE(settings::access::write_setting(store, "user_id", "u1"));
        sign_in();
        // The saved automation's id is kept so that tests can address its row and pass it as a
        // parent automation.
        automation_id = store.db([](SQLite::Database& db) {
                                 return repository::automation_repository::save_automation(db, "Trip", "Plan a trip",
                                                                                           "", "");
                             }).value();
    }
    void sign_in() {
        // The token expires one hour after the current time, written in RFC 3339 UTC, so it stays
        // valid for the whole test.
        const auto expiry = core::time::to_rfc3339_utc(core::time::now() + std::chrono::hours(1));
        ASSERT_TRUE(settings::service_token::save_sign_in(*store_, "u1", std::nullopt, "tok", expiry));
    }
    void sign_out() { ASSERT_TRUE(settings::service_token::clear_sign_in(*store_, "u1")); }
    // The first text of the first row, or "<no row>".
    std::string first_text(const std::string& sql) {
        return store_
            ->db([&](SQLite::Database& db) {
                SQLite::Statement query(db, sql);
                return query.executeStep() ? query.getColumn(0).getString() : std::string("<no row>");
            })
            .value();
    }

    test_support::TempDir dir;
    test_support::MockHttpServer server;
    // Declared after server, so base_url can be read when the variable is set.
    test_support::ScopedEnv env{{"VESTREL_CLOUD_URL", server.base_url()}};
    // The stop flag is constructed with false, so each test begins with no stop requested.
    test_support::ScopedStopFlag stop_flag{false};
    std::int64_t automation_id = 0;

private:
    // Null until attach runs, so the helpers that dereference it must only be called after attach.
    configuration::state::AppState* store_ = nullptr;
};

}  // namespace cloud_test
