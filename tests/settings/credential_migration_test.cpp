// At start the credential rows are brought in line with the secret store.

#include "settings/credential_migration.hpp"

#include <gtest/gtest.h>

#include "repository/settings_repository.hpp"
#include "settings/access.hpp"
#include "settings/credentials.hpp"
#include "settings/settings_page.hpp"
#include "settings_store.hpp"
#include "support/scoped_secret_store.hpp"
#include "support/test_database.hpp"

namespace {

namespace repo = repository::settings_repository;
using settings::credential_migration::move_credentials_to_secret_store;
using settings::credentials::secret_mask;

std::string row(SQLite::Database& db, const std::string& key) { return repo::get_setting(db, key)->setting_value; }

TEST(CredentialMigration, PlainCredentialsMoveAndSecretsKeptEarlierAreMarked) {
    test_support::TestDatabase store;
    auto& db = store.db();
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"api_key_open_ai", "sk-old"}));
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"user_id", "user-7"}));
    EXPECT_EQ(*move_credentials_to_secret_store(db), 0) << "no store: nothing to do";
    EXPECT_EQ(row(db, "api_key_open_ai"), "sk-old");

    test_support::ScopedSecretStore secrets;
    // An earlier version kept this one in the store and left its row empty.
    ASSERT_TRUE(secrets->set("api_key_grok", "xai-kept"));
    EXPECT_EQ(*move_credentials_to_secret_store(db), 2);
    EXPECT_EQ(row(db, "api_key_open_ai"), secret_mask);
    EXPECT_EQ(secrets->get("api_key_open_ai").value(), "sk-old");
    EXPECT_EQ(row(db, "api_key_grok"), secret_mask);
    EXPECT_EQ(row(db, "api_key_claude"), "") << "not set anywhere";
    EXPECT_EQ(row(db, "user_id"), "user-7");
    EXPECT_EQ(*move_credentials_to_secret_store(db), 0);
}

TEST(CredentialMigration, AFailingStoreStopsItAndLeavesTheRows) {
    test_support::TestDatabase store;
    auto& db = store.db();
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"api_key_open_ai", "sk-old"}));
    test_support::ScopedSecretStore secrets;
    secrets->fail_with("keyring locked");
    EXPECT_EQ(move_credentials_to_secret_store(db).error(), "keyring locked");
    EXPECT_EQ(row(db, "api_key_open_ai"), "sk-old");
}

// A credential set earlier with the keyring at hand is then set anew or
// cleared, with or without the keyring answering, and the program starts again
// with or without it; a later start finds the keyring in every case. Whatever
// the user did last holds at each point: a cleared credential never comes back.
class CredentialAcrossStarts : public settings_test::SettingsStore {
protected:
    // One start (or session) of the program: the keyring installed as the
    // active store, or none when it does not answer.
    struct Session {
        Session(const std::shared_ptr<platform::secrets::MemorySecretStore>& keyring, bool available)
            : installed(available ? keyring : nullptr) {}
        test_support::Scoped<test_support::SecretStoreSlot> installed;
    };

    std::string listed(const std::string& key) {
        for (const auto& setting : settings::settings_page::list_settings(state).value())
            if (setting.setting_key == key) return setting.setting_value;
        return "<no row>";
    }
    core::Result<int> start(bool keyring_available) {
        Session session(keyring, keyring_available);
        return state.db_mut([](SQLite::Database& db) { return move_credentials_to_secret_store(db); });
    }

    std::shared_ptr<platform::secrets::MemorySecretStore> keyring =
        std::make_shared<platform::secrets::MemorySecretStore>();
};

TEST_F(CredentialAcrossStarts, WhatTheUserDidLastHolds) {
    struct Case {
        bool available_when_changed;
        bool available_at_next_start;
        std::string sent;  // "" clears
    };
    const Case cases[] = {
        {true, true, "tok-new"},  {true, false, "tok-new"},  {false, true, "tok-new"},  {false, false, "tok-new"},
        {true, true, ""},         {true, false, ""},         {false, true, ""},         {false, false, ""},
    };
    const std::string key = "discord_bot_token";
    for (const auto& c : cases) {
        const std::string what = std::string(c.sent.empty() ? "clear" : "set") + " with the keyring " +
                                 (c.available_when_changed ? "up" : "down") + ", next start with it " +
                                 (c.available_at_next_start ? "up" : "down");
        {
            Session first(keyring, true);
            ASSERT_TRUE(settings::access::write_setting(state, key, "tok-old")) << what;
        }
        {
            Session change(keyring, c.available_when_changed);
            ASSERT_TRUE(settings::access::write_setting(state, key, c.sent)) << what;
            EXPECT_EQ(settings::access::read_setting_value(state, key), c.sent) << what;
        }
        const std::string shown = c.sent.empty() ? "" : std::string(secret_mask);
        ASSERT_TRUE(start(c.available_at_next_start)) << what;
        EXPECT_EQ(listed(key), shown) << what << ": after the next start";
        if (!c.available_at_next_start) {
            Session down(keyring, false);
            if (c.sent.empty() || !c.available_when_changed)
                EXPECT_EQ(settings::access::read_setting_value(state, key), c.sent) << what;
        }
        // A later start reaches the keyring: the keyring and the row agree with the user.
        ASSERT_TRUE(start(true)) << what;
        Session later(keyring, true);
        EXPECT_EQ(listed(key), shown) << what << ": after a start with the keyring";
        EXPECT_EQ(settings::access::read_setting_value(state, key), c.sent) << what;
        EXPECT_EQ(keyring->get(key).value(), c.sent.empty() ? std::nullopt : std::optional(c.sent)) << what;
        EXPECT_EQ(row(key), shown) << what << ": the row holds no secret";
        ASSERT_TRUE(settings::access::write_setting(state, key, "")) << what;
    }
}

}  // namespace
