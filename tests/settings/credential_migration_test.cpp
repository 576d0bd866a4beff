// At start the credential rows are brought in line with the secret store.

#include "settings/credential_migration.hpp"

#include <gtest/gtest.h>

#include "repository/settings_repository.hpp"
#include "settings/credentials.hpp"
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

}  // namespace
