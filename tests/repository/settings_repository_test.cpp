#include "repository/settings_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "configuration/settings_keys.hpp"
#include "configuration/state.hpp"
#include "platform/secrets/fake/memory_store.hpp"
#include "repository/settings_access.hpp"
#include "support/test_database.hpp"

namespace {

namespace repo = repository::settings_repository;
using configuration::settings_keys::secret_mask;

std::string row_value(SQLite::Database& db, const std::string& key) {
    SQLite::Statement query(db, "SELECT setting_value FROM settings WHERE setting_key = ?1");
    query.bind(1, key);
    return query.executeStep() ? query.getColumn(0).getString() : "<no row>";
}

std::string value_of(SQLite::Database& db, const std::string& key) { return repo::get_setting(db, key)->setting_value; }

std::string listed_value(SQLite::Database& db, const std::string& key) {
    const auto listed = repo::get_settings(db);
    for (const auto& s : *listed)
        if (s.setting_key == key) return s.setting_value;
    return "<not listed>";
}

// Installs a secret store for one test and removes it afterwards.
class WithSecretStore {
public:
    explicit WithSecretStore(std::shared_ptr<platform::secrets::MemorySecretStore> store) : store_(std::move(store)) {
        platform::secrets::set_active_store(store_);
    }
    ~WithSecretStore() { platform::secrets::set_active_store(nullptr); }
    platform::secrets::MemorySecretStore& store() { return *store_; }

private:
    std::shared_ptr<platform::secrets::MemorySecretStore> store_;
};

TEST(SettingsRepository, PlainKeysRoundTrip) {
    test_support::TestDatabase store;
    auto& db = store.db();
    EXPECT_EQ(value_of(db, "api_choice"), "proxy");
    auto missing = repo::get_setting(db, "no_such_key");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->setting_key, "no_such_key");
    EXPECT_EQ(missing->setting_value, "");

    const auto rows_before = repo::get_settings(db)->size();
    EXPECT_EQ(rows_before, 12u);
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"selected_role", "  3 "}));
    EXPECT_EQ(value_of(db, "selected_role"), "  3 ");
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"selected_role", "4"}));
    EXPECT_EQ(value_of(db, "selected_role"), "4");
    EXPECT_EQ(repo::get_settings(db)->size(), rows_before + 1);
}

TEST(SettingsRepository, AStoreErrorReadsAsEmptyAndWritesReportIt) {
    test_support::TestDatabase store;
    auto& db = store.db();
    db.exec("DROP TABLE settings");
    EXPECT_EQ(value_of(db, "api_choice"), "");
    EXPECT_FALSE(repo::insert_or_update_setting(db, {"api_choice", "openai"}));
    auto listed = repo::get_settings(db);
    ASSERT_FALSE(listed);
    EXPECT_NE(listed.error().find("no such table"), std::string::npos);
}

TEST(SettingsRepository, SecretsLiveInTheSecretStoreAndReachThePageOnlyMasked) {
    test_support::TestDatabase store;
    auto& db = store.db();
    WithSecretStore secrets(std::make_shared<platform::secrets::MemorySecretStore>());

    ASSERT_TRUE(repo::insert_or_update_setting(db, {"api_key_claude", "sk-ant-secret"}));
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"telegram_bot_token", "123:tok"}));
    EXPECT_EQ(row_value(db, "api_key_claude"), "");
    EXPECT_EQ(row_value(db, "telegram_bot_token"), "");
    EXPECT_EQ(*secrets.store().get("api_key_claude"), std::optional<std::string>("sk-ant-secret"));
    EXPECT_EQ(value_of(db, "api_key_claude"), "sk-ant-secret");
    EXPECT_EQ(listed_value(db, "api_key_claude"), secret_mask);
    EXPECT_EQ(listed_value(db, "api_key_grok"), "");
    EXPECT_EQ(listed_value(db, "api_choice"), "proxy");

    // The page sends the mask back for keys the user did not touch.
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"api_key_claude", std::string(secret_mask)}));
    EXPECT_EQ(value_of(db, "api_key_claude"), "sk-ant-secret");

    // Clearing a credential removes the secret and keeps the (empty) row.
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"telegram_bot_token", ""}));
    EXPECT_EQ(*secrets.store().get("telegram_bot_token"), std::nullopt);
    EXPECT_EQ(row_value(db, "telegram_bot_token"), "");
    EXPECT_EQ(value_of(db, "telegram_bot_token"), "");
    EXPECT_EQ(listed_value(db, "telegram_bot_token"), "");
}

TEST(SettingsRepository, AFailingSecretStoreFailsTheWriteAndLeavesTheRowAlone) {
    test_support::TestDatabase store;
    auto& db = store.db();
    WithSecretStore secrets(std::make_shared<platform::secrets::MemorySecretStore>());
    secrets.store().fail_with("Secret service: locked");
    auto written = repo::insert_or_update_setting(db, {"api_key_gemini", "g-1"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Secret service: locked");
    EXPECT_EQ(row_value(db, "api_key_gemini"), "");
    EXPECT_EQ(value_of(db, "api_key_gemini"), "");
}

TEST(SettingsRepository, WithoutASecretStoreCredentialsStayInTheirRowsButAreStillMasked) {
    test_support::TestDatabase store;
    auto& db = store.db();
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"discord_bot_token", "d-tok"}));
    EXPECT_EQ(row_value(db, "discord_bot_token"), "d-tok");
    EXPECT_EQ(value_of(db, "discord_bot_token"), "d-tok");
    EXPECT_EQ(listed_value(db, "discord_bot_token"), secret_mask);
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"discord_bot_token", std::string(secret_mask)}));
    EXPECT_EQ(row_value(db, "discord_bot_token"), "d-tok");
}

TEST(SettingsRepository, CredentialsLeftInRowsMoveIntoTheSecretStore) {
    test_support::TestDatabase store;
    auto& db = store.db();
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"api_key_open_ai", "sk-old"}));
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"user_id", "user-7"}));
    EXPECT_EQ(*repo::move_credentials_to_secret_store(db), 0);  // no store yet: nothing to do

    WithSecretStore secrets(std::make_shared<platform::secrets::MemorySecretStore>());
    EXPECT_EQ(value_of(db, "api_key_open_ai"), "sk-old");  // readable before the move
    EXPECT_EQ(*repo::move_credentials_to_secret_store(db), 1);
    EXPECT_EQ(row_value(db, "api_key_open_ai"), "");
    EXPECT_EQ(row_value(db, "user_id"), "user-7");
    EXPECT_EQ(value_of(db, "api_key_open_ai"), "sk-old");
    EXPECT_EQ(*repo::move_credentials_to_secret_store(db), 0);
}

TEST(SettingsRepository, SavingThePageRecordWritesItsRowsAndKeepsMaskedSecrets) {
    test_support::TestDatabase store;
    auto& db = store.db();
    WithSecretStore secrets(std::make_shared<platform::secrets::MemorySecretStore>());
    ASSERT_TRUE(repo::insert_or_update_setting(db, {"api_key_claude", "sk-ant-kept"}));

    configuration::settings::Settings page;
    page.interval = "15";
    page.api_choice = "openai";
    page.api_key_claude = std::string(secret_mask);
    page.api_key_open_ai = "sk-new";
    page.use_pro_model = false;
    page.model_openai_codex = "";
    ASSERT_TRUE(repo::save_settings(db, page));

    EXPECT_EQ(value_of(db, "interval"), "15");
    EXPECT_EQ(value_of(db, "use_pro_model"), "false");
    EXPECT_EQ(row_value(db, "model_openai_codex"), "");
    EXPECT_EQ(value_of(db, "api_key_claude"), "sk-ant-kept");
    EXPECT_EQ(value_of(db, "api_key_open_ai"), "sk-new");
    EXPECT_EQ(row_value(db, "api_key_open_ai"), "");
    EXPECT_EQ(repo::get_settings(db)->size(), 17u);
}

TEST(SettingsAccess, ReadsNeverFailAndWritesHandBackTheStoreError) {
    configuration::state::AppState state;
    using namespace repository::settings_access;
    EXPECT_EQ(read_setting_value(state, "api_choice"), "");
    EXPECT_FALSE(read_setting_flag(state, "use_pro_model"));
    EXPECT_EQ(write_setting(state, "cloud_enabled", "false").error(), "Database not initialized");

    test_support::TestDatabase store;
    state.set_connection(std::make_unique<SQLite::Database>((store.data_dir() / "vestrelworkflows.sqlite").string(),
                                                            SQLite::OPEN_READWRITE));
    EXPECT_EQ(read_setting_record(state, "api_choice").setting_value, "proxy");
    EXPECT_EQ(read_setting_record(state, "user_id").setting_key, "user_id");
    EXPECT_EQ(read_setting_value(state, "user_id"), "");

    for (auto [stored, flag] : {std::pair{"true", true}, {"TRUE", false}, {"1", false}}) {
        ASSERT_TRUE(write_setting(state, "use_pro_model", stored));
        EXPECT_EQ(read_setting_flag(state, "use_pro_model"), flag) << stored;
    }
    ASSERT_TRUE(write_setting(state, "telegram_bot_token", ""));
    EXPECT_EQ(read_setting_value(state, "telegram_bot_token"), "");
}

}  // namespace
