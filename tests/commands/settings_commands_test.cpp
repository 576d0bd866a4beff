// The settings commands: the page reads every row with credentials masked, and
// saves its record as 17 rows in a fixed order, applying the model names.
// Credentials sent back as the mask stay as they are, whatever the secret store
// does; only the empty text removes one.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "engine/cli_probe/cli_probe.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "repository/settings_repository.hpp"
#include "settings/access.hpp"
#include "settings/credentials.hpp"
#include "support/scoped_secret_store.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_model_settings.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using engine::provider_config::Provider;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string mask(settings::credentials::secret_mask);

json full_record() {
    return json{{"is_dev_mode", true},
                {"interval", "15"},
                {"auto_start", false},
                {"api_choice", "grok"},
                {"api_key_claude", "sk-ant-claude-secret"},
                {"api_key_claude_oauth", ""},
                {"api_key_open_ai", "sk-openai-secret"},
                {"api_key_grok", "xai-grok-secret"},
                {"api_key_gemini", ""},
                {"use_pro_model", true},
                {"store_task_data", false},
                {"model_claude", "claude-opus"},
                {"model_openai", ""},
                {"model_openai_codex", "gpt-5.5-mini"},
                {"openai_codex_reasoning_effort", "high"},
                {"model_grok", "grok-4"},
                {"model_gemini", ""}};
}

std::string update_payload(const json& record) { return json{{"settings", record}}.dump(); }

class SettingsCommands : public testing::Test {
protected:
    void SetUp() override {
        // Every update of a settings row is noted, in order.
        app.exec(R"(
            CREATE TABLE written (n INTEGER PRIMARY KEY AUTOINCREMENT, setting_key TEXT);
            CREATE TRIGGER note_write AFTER UPDATE ON settings
            BEGIN INSERT INTO written (setting_key) VALUES (NEW.setting_key); END;)");
    }

    std::vector<std::string> written_keys() {
        return app.state
            .db([](SQLite::Database& db) {
                std::vector<std::string> keys;
                SQLite::Statement q(db, "SELECT setting_key FROM written ORDER BY n");
                while (q.executeStep()) keys.push_back(q.getColumn(0).getString());
                return keys;
            })
            .value();
    }

    std::string stored(const std::string& key) {
        return app.state
            .db([&](SQLite::Database& db) { return repository::settings_repository::get_setting(db, key); })
            .value()
            .setting_value;
    }

    json latest_settings() {
        auto answer = app.call("get_latest_settings");
        EXPECT_TRUE(answer.ok) << answer.text;
        json by_key;
        for (const auto& row : json::parse(answer.text)) by_key[row["setting_key"]] = row["setting_value"];
        return by_key;
    }

    test_support::TempDir dir;
    commands_test::TestApp app{dir.path()};
    // Saved settings reach the model clients, process-wide.
    test_support::ScopedModelSettings models{{}};
};

TEST_F(SettingsCommands, FreshDatabaseListsTheSeededRowsWithEmptyCredentials) {
    auto answer = app.call("get_latest_settings");
    ASSERT_TRUE(answer.ok) << answer.text;
    auto rows = json::parse(answer.text);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].begin().key(), "setting_key") << "record keys in declaration order";
    auto settings = latest_settings();
    EXPECT_EQ(settings["api_choice"], "proxy");
    EXPECT_EQ(settings["api_key_claude"], "");
}

TEST_F(SettingsCommands, UpdateWritesTheSeventeenRowsInTheirFixedOrder) {
    auto answer = app.call("update_settings", update_payload(full_record()));
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(written_keys(),
              (std::vector<std::string>{"interval", "is_dev_mode", "auto_start", "api_choice",
                                        "api_key_claude", "api_key_claude_oauth", "api_key_open_ai",
                                        "api_key_grok", "api_key_gemini", "use_pro_model", "store_task_data",
                                        "model_claude", "model_openai", "model_openai_codex", "model_grok",
                                        "model_gemini", "openai_codex_reasoning_effort"}));
    EXPECT_EQ(stored("is_dev_mode"), "true");
    EXPECT_EQ(stored("store_task_data"), "false");
    EXPECT_EQ(stored("interval"), "15");
    EXPECT_EQ(stored("model_openai"), "");
}

TEST_F(SettingsCommands, CredentialsLeaveOnlyAsAMaskAndTheMaskKeepsThem) {
    ASSERT_TRUE(app.call("update_settings", update_payload(full_record())).ok);
    auto shown = latest_settings();
    EXPECT_EQ(shown["api_key_claude"], mask);
    EXPECT_EQ(shown["api_key_grok"], mask);
    EXPECT_EQ(shown["api_key_gemini"], "");
    EXPECT_EQ(shown.dump().find("secret"), std::string::npos) << shown.dump();

    // The page sends back what it was shown.
    auto resent = full_record();
    resent["api_key_claude"] = mask;
    resent["api_key_grok"] = mask;
    ASSERT_TRUE(app.call("update_settings", update_payload(resent)).ok);
    EXPECT_EQ(stored("api_key_claude"), "sk-ant-claude-secret");
    EXPECT_EQ(stored("api_key_grok"), "xai-grok-secret");
}

TEST_F(SettingsCommands, OneKeyReadsMaskCredentialsAndOneKeyWritesRefuseThem) {
    ASSERT_TRUE(app.call("update_settings", update_payload(full_record())).ok);
    const struct {
        const char* key;
        std::string shown;
    } reads[] = {{"api_key_claude", json(mask).dump()}, {"api_key_gemini", R"("")"}, {"never_stored", R"("")"}};
    for (const auto& c : reads) {
        const auto answer = app.call("get_setting", json{{"key", c.key}}.dump());
        EXPECT_TRUE(answer.ok) << c.key;
        EXPECT_EQ(answer.text, c.shown) << c.key;
    }

    ASSERT_TRUE(app.call("set_setting", R"({"key": "selected_role", "value": "researcher"})").ok);
    EXPECT_EQ(app.call("get_setting", R"({"key": "selected_role"})").text, R"("researcher")");
}

// The one-key write exists for the chosen role; whoever can call it must not
// widen the bots' allowed users, change the account or replace a credential.
TEST_F(SettingsCommands, OneKeyWritesRefuseEveryKeyButTheSelectedRole) {
    ASSERT_TRUE(app.call("update_settings", update_payload(full_record())).ok);
    for (const char* key : {"api_key_claude", "user_id", "discord_allowed_users", "telegram_allowed_users",
                            "api_choice", "Selected_Role", ""}) {
        const auto before = stored(key);
        const auto refused = app.call("set_setting", json{{"key", key}, {"value", "intruder"}}.dump());
        EXPECT_FALSE(refused.ok) << key;
        EXPECT_EQ(refused.text, std::string(key) + " cannot be set this way: only selected_role can");
        EXPECT_EQ(stored(key), before) << key;
    }
}

struct CredentialCase {
    const char* what;
    const char* before;  // saved earlier
    std::string sent;
    std::string listed;                 // what the page is shown afterwards
    std::optional<std::string> secret;  // what the secret store holds afterwards
};

TEST_F(SettingsCommands, CredentialsKeptInTheSecretStore) {
    test_support::ScopedSecretStore secrets;
    const CredentialCase cases[] = {
        {"unset, sent empty", "", "", "", std::nullopt},
        {"unset, sent the mask", "", mask, "", std::nullopt},
        {"unset, sent a key", "", "sk-new", mask, "sk-new"},
        {"set, sent the mask back", "sk-old", mask, mask, "sk-old"},
        {"set, sent another key", "sk-old", "sk-new", mask, "sk-new"},
        {"set, sent empty", "sk-old", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(settings::access::write_setting(app.context, "api_key_claude", c.before)) << c.what;
        auto record = full_record();
        record["api_key_claude"] = c.sent;
        auto saved = app.call("update_settings", update_payload(record));
        ASSERT_TRUE(saved.ok) << c.what << ": " << saved.text;
        EXPECT_EQ(latest_settings()["api_key_claude"], c.listed) << c.what;
        EXPECT_EQ(secrets->get("api_key_claude").value(), c.secret) << c.what;
        EXPECT_EQ(stored("api_key_claude"), c.secret ? mask : "") << c.what << ": the row holds no secret";
    }
}

// The whole round trip of the page with a store that fails or makes every call
// wait: listed as set, saved back unchanged, deleted only by an explicit "".
TEST_F(SettingsCommands, AFailingOrSlowSecretStoreNeitherUnsetsNorLosesACredential) {
    struct Case {
        const char* what;
        std::string failure;  // every call of the store fails with it
        std::chrono::milliseconds delay;
        bool removed;  // whether the explicit "" goes through
    };
    const Case cases[] = {
        {"failing", "Secret service: locked", 0ms, false},
        {"slow", "", 200ms, true},
    };
    for (const auto& c : cases) {
        test_support::ScopedSecretStore secrets;
        ASSERT_TRUE(app.call("update_settings", update_payload(full_record())).ok) << c.what;
        secrets->fail_with(c.failure);
        secrets->answer_after(c.delay);

        auto shown = latest_settings();
        EXPECT_EQ(shown["api_key_claude"], mask) << c.what;
        EXPECT_EQ(shown["api_key_gemini"], "") << c.what;

        // The page saves what it was shown.
        auto answer = full_record();
        for (const char* key :
             {"api_key_claude", "api_key_claude_oauth", "api_key_open_ai", "api_key_grok", "api_key_gemini"})
            answer[key] = shown[key];
        auto saved = app.call("update_settings", update_payload(answer));
        EXPECT_TRUE(saved.ok) << c.what << ": " << saved.text;
        EXPECT_EQ(stored("api_key_claude"), mask) << c.what;

        answer["api_key_claude"] = "";
        auto removal = app.call("update_settings", update_payload(answer));
        EXPECT_EQ(removal.ok, c.removed) << c.what << ": " << removal.text;
        if (!c.removed) {
            EXPECT_EQ(removal.text, c.failure) << c.what;
        }
        EXPECT_EQ(latest_settings()["api_key_claude"], c.removed ? "" : mask) << c.what;

        secrets->fail_with("");
        secrets->answer_after(0ms);
        EXPECT_EQ(secrets->get("api_key_claude").value(),
                  c.removed ? std::nullopt : std::optional<std::string>("sk-ant-claude-secret"))
            << c.what;
        EXPECT_EQ(secrets->get("api_key_grok").value(), "xai-grok-secret") << c.what;
    }
}

TEST_F(SettingsCommands, ListingAnswersWithoutWaitingForTheSecretStore) {
    test_support::ScopedSecretStore secrets;
    ASSERT_TRUE(app.call("update_settings", update_payload(full_record())).ok);
    secrets->answer_after(5s);
    const auto started = std::chrono::steady_clock::now();
    const auto shown = latest_settings();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(shown["api_key_claude"], mask);
    EXPECT_EQ(shown["api_key_gemini"], "");
}

TEST_F(SettingsCommands, TheDebugLogLineShowsNoSecret) {
    test_support::LogCapture log(core::logger_for("Vestrel"));
    auto answer = app.call("update_settings", update_payload(full_record()));
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_TRUE(log.contains("update_settings: Settings"));
    EXPECT_TRUE(log.contains("interval: \"15\""));
    EXPECT_FALSE(log.contains("secret"));
}

TEST_F(SettingsCommands, ModelNamesAndEffortReachTheModelClients) {
    ASSERT_TRUE(app.call("update_settings", update_payload(full_record())).ok);
    EXPECT_EQ(engine::provider_config::get_model(Provider::Grok), "grok-4");
    EXPECT_EQ(engine::provider_config::get_model(Provider::Claude), "claude-opus");
    EXPECT_EQ(engine::provider_config::get_model(Provider::OpenAI), engine::provider_config::default_model(Provider::OpenAI))
        << "empty name falls back";
    EXPECT_EQ(engine::provider_config::get_openai_codex_reasoning_effort(), "high");

    auto record = full_record();
    record.erase("api_key_claude_oauth");
    record.erase("model_openai_codex");
    record.erase("openai_codex_reasoning_effort");
    record["model_grok"] = "";
    ASSERT_TRUE(app.call("update_settings", update_payload(record)).ok);
    EXPECT_EQ(engine::provider_config::get_model(Provider::Grok), engine::provider_config::default_model(Provider::Grok));
    EXPECT_EQ(engine::provider_config::get_model(Provider::OpenAICodex), engine::provider_config::default_model(Provider::OpenAICodex));
    EXPECT_EQ(engine::provider_config::get_openai_codex_reasoning_effort(), "medium");
    EXPECT_EQ(stored("model_openai_codex"), "");
}

TEST_F(SettingsCommands, AnIncompleteRecordChangesNothing) {
    auto record = full_record();
    record.erase("interval");
    auto answer = app.call("update_settings", update_payload(record));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "invalid args `settings` for command `update_settings`: missing field `interval`");
    EXPECT_TRUE(written_keys().empty());
}

TEST_F(SettingsCommands, AFailedWriteIsAnswered) {
    app.exec(R"(CREATE TRIGGER refuse_grok BEFORE UPDATE ON settings WHEN NEW.setting_key = 'api_key_grok'
                BEGIN SELECT RAISE(ABORT, 'disk is full'); END;)");
    auto answer = app.call("update_settings", update_payload(full_record()));
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text.find("disk is full"), std::string::npos) << answer.text;
    EXPECT_EQ(written_keys().back(), "api_key_open_ai") << "rows before the failing one stay written";
    EXPECT_TRUE(app.call("get_latest_settings").ok) << "the connection stays usable";
}

TEST(DetectedCliTools, AnswersAnEmptyListBeforeTheFirstProbe) {
    {
        std::lock_guard lock(engine::cli_probe::CACHED_TOOLS.mutex);
        engine::cli_probe::CACHED_TOOLS.tools.reset();
    }
    commands_test::TestApp app;
    auto answer = app.call("get_detected_cli_tools");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "[]");
    {
        std::lock_guard lock(engine::cli_probe::CACHED_TOOLS.mutex);
        engine::cli_probe::CACHED_TOOLS.tools = std::vector<std::string>{"git", "jq"};
    }
    EXPECT_EQ(app.call("get_detected_cli_tools").text, R"(["git","jq"])");
}

}  // namespace
