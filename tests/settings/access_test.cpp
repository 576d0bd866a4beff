// One-key access: reads never fail, credentials live where the row says, and a
// secret read once is served from memory until it is written again.

#include "settings/access.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "repository/settings_repository.hpp"
#include "settings/credentials.hpp"
#include "settings_store.hpp"
#include "support/scoped_secret_store.hpp"

namespace {

using namespace settings::access;
using settings::credentials::secret_mask;
using settings_test::SettingsStore;

// Owning copy of the mask, so its c_str() can sit in the step tables below as the expected row
// value.
const std::string mask(secret_mask);

// A default AppState has no connection: reads fall back to an empty value or false, while writes
// hand back the error, for credential keys too.
TEST(SettingsAccess, ReadsNeverFailAndWritesHandBackTheStoreError) {
    configuration::state::AppState state;
    EXPECT_EQ(read_setting_value(state, "api_choice"), "");
    EXPECT_FALSE(read_setting_flag(state, "use_pro_model"));
    EXPECT_EQ(write_setting(state, "cloud_enabled", "false").error(), "Database not initialized");
    EXPECT_EQ(write_setting(state, "api_key_grok", "x").error(), "Database not initialized");
}

class Access : public SettingsStore {};

TEST_F(Access, PlainKeysAndFlags) {
    // The fresh database already holds default rows such as api_choice set to proxy.
    EXPECT_EQ(read_setting_record(state, "api_choice").setting_value, "proxy");
    // The record carries the asked key even when its value is empty.
    EXPECT_EQ(read_setting_record(state, "user_id").setting_key, "user_id");
    EXPECT_EQ(read_setting_value(state, "user_id"), "");
    // Only the exact lowercase "true" reads as set; "TRUE" and "1" both read as false.
    for (auto [stored, flag] : {std::pair{"true", true}, {"TRUE", false}, {"1", false}}) {
        ASSERT_TRUE(write_setting(state, "use_pro_model", stored));
        EXPECT_EQ(read_setting_flag(state, "use_pro_model"), flag) << stored;
    }
}

// One write and what it must leave behind; written is the value the caller sends.
struct CredentialStep {
    const char* written;
    const char* row;                     // what the settings row holds afterwards
    std::optional<std::string> secret;   // what the secret store holds afterwards
    const char* read;
};

// The steps run in order on one key, each starting from what the one before left: sending the mask
// keeps whatever secret is stored, and the row holds the mask only while a secret exists.
TEST_F(Access, CredentialsLiveInTheSecretStoreAndTheRowSaysWhetherTheyAreSet) {
    test_support::ScopedSecretStore secrets;
    const CredentialStep steps[] = {
        {"", "", std::nullopt, ""},
        {secret_mask.data(), "", std::nullopt, ""},  // the mask over nothing keeps nothing
        {"sk-1", mask.c_str(), "sk-1", "sk-1"},
        {secret_mask.data(), mask.c_str(), "sk-1", "sk-1"},
        {"sk-2", mask.c_str(), "sk-2", "sk-2"},
        {"", "", std::nullopt, ""},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(write_setting(state, "telegram_bot_token", step.written)) << step.written;
        EXPECT_EQ(row("telegram_bot_token"), step.row) << step.written;
        EXPECT_EQ(secrets->get("telegram_bot_token").value(), step.secret) << step.written;
        EXPECT_EQ(read_setting_value(state, "telegram_bot_token"), step.read) << step.written;
    }
}

// With no secret store installed, the value itself is kept in the row, and sending the mask leaves
// that value unchanged.
TEST_F(Access, WithoutASecretStoreCredentialsStayInTheirRows) {
    const CredentialStep steps[] = {
        {"d-tok", "d-tok", std::nullopt, "d-tok"},
        {secret_mask.data(), "d-tok", std::nullopt, "d-tok"},
        // Cleared while no store answers: the row remembers the clearing.
        {"", settings::credentials::cleared_mark.data(), std::nullopt, ""},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(write_setting(state, "discord_bot_token", step.written)) << step.written;
        EXPECT_EQ(row("discord_bot_token"), step.row) << step.written;
        EXPECT_EQ(read_setting_value(state, "discord_bot_token"), step.read) << step.written;
    }
}

// After a good first write the store is made to fail; both a new value and a clearing must then
// return the store's error.
TEST_F(Access, AFailingSecretStoreFailsTheWriteAndChangesNothing) {
    test_support::ScopedSecretStore secrets;
    ASSERT_TRUE(write_setting(state, "api_key_gemini", "g-1"));
    secrets->fail_with("Secret service: locked");
    for (const char* value : {"g-2", ""}) {
        auto written = write_setting(state, "api_key_gemini", value);
        ASSERT_FALSE(written) << value;
        EXPECT_EQ(written.error(), "Secret service: locked");
        // The row still shows the mask from the first write, so nothing was changed.
        EXPECT_EQ(row("api_key_gemini"), mask);
    }
    // An empty failure text makes the store answer again, so the original secret can be checked.
    secrets->fail_with("");
    EXPECT_EQ(secrets->get("api_key_gemini").value(), "g-1");
}

TEST_F(Access, ASecretReadOnceIsServedFromMemoryUntilItIsWritten) {
    test_support::ScopedSecretStore secrets;
    // Kept by an earlier run: the cache knows nothing of it yet.
    ASSERT_TRUE(secrets->set("api_key_grok", "x-1"));
    // Writes the mask into the row directly, as the settings layer would after storing the secret.
    ASSERT_TRUE(state.db([&](SQLite::Database& db) {
        return repository::settings_repository::insert_or_update_setting(db, {"api_key_grok", mask});
    }));

    secrets->fail_with("Secret service: locked");
    // With the store failing and nothing cached, the read yields an empty value.
    EXPECT_EQ(read_setting_value(state, "api_key_grok"), "") << "a failed read gives no value";
    EXPECT_EQ(row("api_key_grok"), mask) << "and leaves the credential set";

    secrets->fail_with("");
    // The store answers now, and this read fills the cache.
    EXPECT_EQ(read_setting_value(state, "api_key_grok"), "x-1");
    secrets->fail_with("Secret service: locked");
    // The store fails again, yet x-1 comes back, so the value was served from memory.
    EXPECT_EQ(read_setting_value(state, "api_key_grok"), "x-1") << "no second call to the store";

    secrets->fail_with("");
    // A write replaces the cached value, so the next read gives x-2 without asking the failing
    // store.
    ASSERT_TRUE(write_setting(state, "api_key_grok", "x-2"));
    secrets->fail_with("Secret service: locked");
    EXPECT_EQ(read_setting_value(state, "api_key_grok"), "x-2");

    // Another store has its own secrets.
    test_support::ScopedSecretStore other;
    // The value cached for the earlier store is not served once a different store is active.
    EXPECT_EQ(read_setting_value(state, "api_key_grok"), "");
}

}  // namespace
