// The settings commands: the page reads every row with credentials masked, and
// saves its record as 17 rows in a fixed order, applying the model names.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "configuration/settings_keys.hpp"
#include "core/log.hpp"
#include "engine/cli_probe/cli_probe.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "repository/settings_repository.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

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
    const std::string mask(configuration::settings_keys::secret_mask);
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

TEST_F(SettingsCommands, TheDebugLogLineShowsNoSecret) {
    std::ostringstream captured;
    auto logger = core::logger_for("Vestrel");
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    logger->sinks().push_back(sink);
    auto answer = app.call("update_settings", update_payload(full_record()));
    logger->sinks().pop_back();
    ASSERT_TRUE(answer.ok) << answer.text;
    auto text = captured.str();
    EXPECT_NE(text.find("update_settings: Settings"), std::string::npos) << text;
    EXPECT_NE(text.find("interval: \"15\""), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(SettingsCommands, ModelNamesAndEffortReachTheModelClients) {
    ASSERT_TRUE(app.call("update_settings", update_payload(full_record())).ok);
    EXPECT_EQ(engine::provider_config::get_model("grok"), "grok-4");
    EXPECT_EQ(engine::provider_config::get_model("claude"), "claude-opus");
    EXPECT_EQ(engine::provider_config::get_model("openai"), "gpt-5") << "empty name falls back";
    EXPECT_EQ(engine::provider_config::get_openai_codex_reasoning_effort(), "high");

    auto record = full_record();
    record.erase("api_key_claude_oauth");
    record.erase("model_openai_codex");
    record.erase("openai_codex_reasoning_effort");
    record["model_grok"] = "";
    ASSERT_TRUE(app.call("update_settings", update_payload(record)).ok);
    EXPECT_EQ(engine::provider_config::get_model("grok"), "grok-3");
    EXPECT_EQ(engine::provider_config::get_model("openai-codex"), "gpt-5.5");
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
