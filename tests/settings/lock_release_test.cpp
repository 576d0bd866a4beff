// The settings layer never calls the secret store (a D-Bus call that may take
// seconds) while it holds the connection lock: a store that reaches for the
// connection during each call would be refused as a nested access if it did.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/settings.hpp"
#include "platform/secrets/fake/memory_store.hpp"
#include "repository/settings_repository.hpp"
#include "settings/access.hpp"
#include "settings/credentials.hpp"
#include "settings/service_token.hpp"
#include "settings/settings_page.hpp"
#include "settings_store.hpp"
#include "support/scoped_secret_store.hpp"

namespace {

// Secret store that, on each call, first tries to take the settings connection through the same
// ServiceAccess and records any refusal, then hands the call to an in-memory store.
class ConnectionProbingStore final : public platform::secrets::SecretStore {
public:
    explicit ConnectionProbingStore(const configuration::state::ServiceAccess& app) : app_(app) {}

    core::Result<std::optional<std::string>> get(const std::string& name) override {
        probe();
        return secrets_.get(name);
    }
    core::Result<void> set(const std::string& name, const std::string& value) override {
        probe();
        return secrets_.set(name, value);
    }
    core::Result<void> remove(const std::string& name) override {
        probe();
        return secrets_.remove(name);
    }

    // Counts every get, set and remove, whether or not the probe was refused.
    int calls = 0;
    std::vector<std::string> refusals;

private:
    void probe() {
        ++calls;
        // A trivial db() call; if the caller still holds the connection lock it fails, and its
        // error text is kept.
        auto reached = app_.db([](SQLite::Database&) { return true; });
        if (!reached) refusals.push_back(reached.error());
    }

    // Held by reference, so the state passed in must outlive the store.
    const configuration::state::ServiceAccess& app_;
    platform::secrets::MemorySecretStore secrets_;
};

class LockRelease : public settings_test::SettingsStore {};

TEST_F(LockRelease, SecretStoreCallsAreMadeWithoutTheConnectionLock) {
    // The store gets the fixture's state, so its probes contend for the same connection lock as
    // the settings layer.
    test_support::ScopedSecretStore<ConnectionProbingStore> secrets(state);
    using namespace settings;

    ASSERT_TRUE(access::write_setting(state, "api_key_claude", "sk-1"));
    configuration::settings::Settings page;
    page.api_key_open_ai = "sk-2";
    page.api_key_claude = std::string(credentials::secret_mask);
    ASSERT_TRUE(settings_page::save_settings(state, page));
    ASSERT_TRUE(access::write_setting(state, "api_key_open_ai", ""));

    // A secret not read yet in this process.
    ASSERT_TRUE(secrets->set("api_key_grok", "x-1"));
    ASSERT_TRUE(state.db([&](SQLite::Database& db) {
        return repository::settings_repository::insert_or_update_setting(
            db, {"api_key_grok", std::string(credentials::secret_mask)});
    }));
    EXPECT_EQ(access::read_setting_value(state, "api_key_grok"), "x-1");

    ASSERT_TRUE(service_token::save_sign_in(state, "u1", std::nullopt, "tok", "2999-01-01T00:00:00+00:00"));
    ASSERT_TRUE(service_token::clear_sign_in(state, "u1"));

    // Pins the total number of store calls these steps make, the direct set included; a path that
    // adds or drops a store call changes it.
    EXPECT_EQ(secrets->calls, 7);
    // Empty means no store call ran while the connection lock was held.
    EXPECT_EQ(secrets->refusals, std::vector<std::string>{});
}

}  // namespace
