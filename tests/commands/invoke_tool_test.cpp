// vestrel-invoke drives the commands without a window, on a real data folder.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "configuration/database.hpp"
#include "core/process.hpp"
#include "settings/credentials.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

core::process::Output invoke(const test_support::TempDir& data, const std::string& name,
                             const std::string& payload) {
    auto output = core::process::run({(test_support::build_dir() / "tools" / "vestrel-invoke").string(), "--data-dir",
                                      data.path().string(), name, payload},
                                     {.timeout = std::chrono::seconds(30)});
    EXPECT_TRUE(output) << output.error();
    return output.value_or(core::process::Output{});
}

TEST(InvokeTool, UnknownCommandFailsWithTheShellsText) {
    test_support::TempDir data;
    auto output = invoke(data, "x", "{}");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_EQ(output.stdout_text, "");
    EXPECT_EQ(output.stderr_text, "Command x not found\n");
}

TEST(InvokeTool, ArgumentFailureIsPrintedWithANonZeroExit) {
    test_support::TempDir data;
    auto output = invoke(data, "get_activity_history", R"({"offset": -1, "limit": 5})");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_TRUE(output.stderr_text.ends_with(
        "invalid args `offset` for command `get_activity_history`: invalid value: integer `-1`, "
        "expected u64\n"))
        << output.stderr_text;
}

TEST(InvokeTool, AFieldGivenTwiceInARecordIsRefused) {
    test_support::TempDir data;
    auto output = invoke(data, "update_settings", R"({"settings": {"interval": "5", "interval": "6"}})");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_TRUE(output.stderr_text.ends_with(
        "invalid args `settings` for command `update_settings`: duplicate field `interval`\n"))
        << output.stderr_text;
}

TEST(InvokeTool, PayloadThatIsNotJsonIsRefused) {
    test_support::TempDir data;
    auto output = invoke(data, "get_latest_settings", "{oops");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_EQ(output.stderr_text.rfind("Invalid JSON payload: ", 0), 0u) << output.stderr_text;
}

std::string value_of(const nlohmann::json& rows, const std::string& key) {
    for (const auto& row : rows)
        if (row["setting_key"] == key) return row["setting_value"];
    return "(absent)";
}

TEST(InvokeTool, ReadsAndSavesTheSettingsOfADataFolder) {
    test_support::TempDir data;
    auto fresh = invoke(data, "get_latest_settings", "{}");
    ASSERT_EQ(fresh.exit_code, 0) << fresh.stderr_text;
    auto rows = nlohmann::json::parse(fresh.stdout_text);
    EXPECT_EQ(value_of(rows, "api_choice"), "proxy");
    EXPECT_EQ(value_of(rows, "api_key_claude"), "");

    auto file = data.path() / configuration::database::database_file_name;
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        db.exec(R"(CREATE TABLE written (n INTEGER PRIMARY KEY AUTOINCREMENT, setting_key TEXT);
                   CREATE TRIGGER note_write AFTER UPDATE ON settings
                   BEGIN INSERT INTO written (setting_key) VALUES (NEW.setting_key); END;)");
    }
    auto saved = invoke(data, "update_settings", R"({"settings": {
        "model_gemini": "", "model_grok": "grok-4", "openai_codex_reasoning_effort": "low",
        "model_openai_codex": "", "model_openai": "gpt-5", "model_claude": "", "store_task_data": true,
        "use_pro_model": false, "api_key_gemini": "", "api_key_grok": "", "api_key_open_ai": "",
        "api_key_claude_oauth": "", "api_key_claude": "sk-ant-very-secret", "api_choice": "claude",
        "auto_start": false, "interval": "30", "is_dev_mode": false}})");
    ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
    EXPECT_EQ(saved.stdout_text, "null\n");
    EXPECT_EQ(saved.stderr_text.find("sk-ant-very-secret"), std::string::npos) << saved.stderr_text;

    std::vector<std::string> order;
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT setting_key FROM written ORDER BY n");
        while (q.executeStep()) order.push_back(q.getColumn(0).getString());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"interval", "is_dev_mode", "auto_start", "api_choice",
                                        "api_key_claude", "api_key_claude_oauth", "api_key_open_ai",
                                        "api_key_grok", "api_key_gemini", "use_pro_model", "store_task_data",
                                        "model_claude", "model_openai", "model_openai_codex", "model_grok",
                                        "model_gemini", "openai_codex_reasoning_effort"}));

    auto after = invoke(data, "get_latest_settings", "{}");
    ASSERT_EQ(after.exit_code, 0) << after.stderr_text;
    rows = nlohmann::json::parse(after.stdout_text);
    EXPECT_EQ(value_of(rows, "api_key_claude"), settings::credentials::secret_mask);
    EXPECT_EQ(value_of(rows, "interval"), "30");
    EXPECT_EQ(after.stdout_text.find("sk-ant-very-secret"), std::string::npos);
}

}  // namespace
