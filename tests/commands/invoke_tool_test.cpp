// vestrel-invoke drives the commands without a window, on a real data folder.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "configuration/database.hpp"
#include "core/process.hpp"
#include "settings/credentials.hpp"
#include "support/sign_up_model.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

core::process::Output invoke(const test_support::TempDir& data, const std::string& name,
                             const std::string& payload, std::map<std::string, std::string> env = {}) {
    auto output = core::process::run({(test_support::build_dir() / "tools" / "vestrel-invoke").string(), "--data-dir",
                                      data.path().string(), name, payload},
                                     {.extra_env = std::move(env), .timeout = std::chrono::seconds(30)});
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

TEST(InvokeTool, AFieldGivenTwiceIsRefused) {
    struct Case {
        std::string command, payload, refusal;
    };
    for (const auto& c : {Case{"update_settings", R"({"settings": {"interval": "5", "interval": "6"}})",
                               "invalid args `settings` for command `update_settings`: duplicate field `interval`"},
                          Case{"save_automation", R"({"name": "a", "objective": "o", "steps": [], "name": "b"})",
                               "invalid args `name` for command `save_automation`: duplicate field `name`"}}) {
        test_support::TempDir data;
        auto output = invoke(data, c.command, c.payload);
        EXPECT_EQ(output.exit_code, 1) << c.command;
        EXPECT_TRUE(output.stderr_text.ends_with(c.refusal + "\n")) << output.stderr_text;
    }
}

// A desktop fixture the loader refuses costs the tool its desktop, not its commands.
TEST(InvokeTool, ADeeplyNestedDesktopFixtureLeavesTheCommandsWorking) {
    test_support::TempDir data;
    std::string deep = R"({"applications": [{"name": "A", "windows": [)";
    for (int level = 0; level < 5000; ++level) deep += R"({"role": "AXGroup", "children": [)";
    for (int level = 0; level < 5000; ++level) deep += "]}";
    deep += "]}]}";
    const auto fixture = data.write("deep.json", deep);
    auto output = invoke(data, "get_latest_settings", "{}", {{"VESTREL_SIM_DESKTOP", fixture.string()}});
    EXPECT_EQ(output.exit_code, 0) << output.stderr_text;
    EXPECT_NE(output.stderr_text.find("invalid fixture: JSON nested deeper than 256 levels; using an empty desktop"),
              std::string::npos)
        << output.stderr_text;
}

// An existing store in a folder mounted read-only: the start says so. The mount
// is made in a user and mount namespace of the tool's own, where the test
// needs no privileges and the folder stays writable for everyone else.
TEST(InvokeTool, AReadOnlyDataFolderIsCalledReadOnly) {
    test_support::TempDir data;
    ASSERT_EQ(invoke(data, "get_latest_settings", "{}").exit_code, 0);
    const auto unshare = core::process::find_in_path("unshare");
    if (!unshare) GTEST_SKIP() << "unshare is not installed";
    auto output = core::process::run(
        {*unshare, "--user", "--map-root-user", "--mount", "sh", "-c",
         R"(mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 77
            exec "$2" --data-dir "$1" get_latest_settings '{}')",
         "sh", data.path().string(), (test_support::build_dir() / "tools" / "vestrel-invoke").string()},
        {.timeout = std::chrono::seconds(30)});
    ASSERT_TRUE(output) << output.error();
    if (output->exit_code == 77 || (output->exit_code == 1 && output->stderr_text.starts_with("unshare:")))
        GTEST_SKIP() << "no private mount namespace here: " << output->stderr_text;
    EXPECT_EQ(output->exit_code, 1);
    EXPECT_TRUE(output->stderr_text.ends_with(
        fmt::format("The app data directory {} is read-only\n", data.path().string())))
        << output->stderr_text;
}

core::process::Output decode_only(const std::string& calls) {
    auto output = core::process::run({(test_support::build_dir() / "tools" / "vestrel-invoke").string(), "--decode-only"},
                                     {.timeout = std::chrono::seconds(30), .stdin_text = calls});
    EXPECT_TRUE(output) << output.error();
    return output.value_or(core::process::Output{});
}

// Recorded page calls are checked as the window checks them, and a line nested
// far too deep is refused before anything copies it.
TEST(InvokeTool, DecodeOnlyRefusesWhatTheWindowRefuses) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string name, line, refusal;  // empty refusal: the call decodes
    };
    for (const auto& c : {
             Case{"decodes", R"({"cmd": "play_automation", "args": {"automationId": 1}})", ""},
             Case{"shell command skipped", R"({"cmd": "plugin:app|version", "args": {}})", ""},
             Case{"deep arguments", R"({"cmd": "play_automation", "args": )" + deep + "}",
                  "JSON nested deeper than 256 levels"},
             Case{"deep line", deep, "JSON nested deeper than 256 levels"},
             Case{"not JSON", "{oops", "not a recorded call"},
             Case{
                 "argument given twice",
                 R"({"cmd": "play_automation", "args": {"automationId": 1, "automationId": 2}})",
                 "invalid args `automationId` for command `play_automation`: duplicate field `automationId`"},
             // Which command a reader takes would depend on the reader: the first or the last.
             Case{"command given twice",
                  R"({"cmd": "get_latest_settings", "cmd": "play_automation", "args": {}})",
                  "duplicate field `cmd`"},
             Case{"arguments given twice",
                  R"({"cmd": "play_automation", "args": {"automationId": 1}, "args": {}})",
                  "duplicate field `args`"},
         }) {
        auto output = decode_only(c.line + "\n");
        EXPECT_EQ(output.exit_code, c.refusal.empty() ? 0 : 1) << c.name << ": " << output.stderr_text;
        if (!c.refusal.empty()) {
            EXPECT_TRUE(output.stderr_text.ends_with("  " + c.refusal + "\n"))
                << c.name << ": " << output.stderr_text.substr(0, 300);
        }
    }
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

// A saved automation played from the command line: the simulated browser named
// as the program takes it, the model on loopback, no keyring of the machine.
class InvokeToolRun : public testing::Test {
protected:
    void SetUp() override {
        auto chosen = invoke(data, "update_settings", R"({"settings": {"api_choice": "claude",
            "api_key_claude": "sk-test-key", "api_key_open_ai": "", "api_key_grok": "", "api_key_gemini": "",
            "model_claude": "", "model_openai": "", "model_grok": "", "model_gemini": "", "interval": "30",
            "is_dev_mode": false}})",
                             env);
        ASSERT_EQ(chosen.exit_code, 0) << chosen.stderr_text;
        auto saved = invoke(data, "save_automation", R"({"name": "Sign up",
            "objective": "Sign up for the newsletter", "steps": []})",
                            env);
        ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
        ASSERT_EQ(saved.stdout_text, "1\n");
    }

    core::process::Output play() { return invoke(data, "play_automation", R"({"automationId": 1})", env); }

    // The printed events without the usage ticker's, which may come anywhere.
    static std::vector<nlohmann::json> events_of(const std::string& out) {
        std::vector<nlohmann::json> events;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            auto event = nlohmann::json::parse(line);
            EXPECT_EQ(event.size(), 2u) << line;
            EXPECT_EQ(line.rfind(R"({"event":)", 0), 0u) << line;
            if (event["event"] != "usage_update") events.push_back(std::move(event));
        }
        return events;
    }
    std::string text(const std::string& sql) {
        SQLite::Database db((data.path() / configuration::database::database_file_name).string(),
                            SQLite::OPEN_READONLY);
        SQLite::Statement q(db, sql);
        if (!q.executeStep()) return "(no row)";
        return q.getColumn(0).isNull() ? "(null)" : q.getColumn(0).getString();
    }

    test_support::TempDir data;
    test_support::SignUpModel model;
    std::map<std::string, std::string> env{
        {"VESTREL_SIM_DESKTOP", (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string()},
        {"VESTREL_ANTHROPIC_URL", model.base_url()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vestrel-test-bus"}};
};

TEST_F(InvokeToolRun, PlayingFollowsTheRunToItsEnd) {
    auto output = play();
    ASSERT_EQ(output.exit_code, 0) << output.stderr_text;
    EXPECT_NE(output.stdout_text.find(R"("event":"usage_update")"), std::string::npos);

    const auto events = events_of(output.stdout_text);
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e["event"]);
    ASSERT_EQ(names, (std::vector<std::string>{
                         "playback_status", "automation_started", "playback_status", "automation_step",
                         "automation_step", "automation_completion_message", "playback_status",
                         "automation_stopped", "automation_stopped", "playback_status"}))
        << output.stdout_text;
    EXPECT_EQ(
        events[0]["payload"].dump(),
        R"({"agentMode":false,"isPlaying":true,"progress":0,"statusMessage":"Starting automation..."})");
    EXPECT_EQ(events[1]["payload"],
              (nlohmann::json{{"automationId", 1}, {"automationName", "Sign up"}, {"execution_run_id", 1}}));
    EXPECT_EQ(events[2]["payload"]["statusMessage"], "Starting automation: Sign up");
    EXPECT_EQ(events[6]["payload"]["progress"].dump(), "100.0");
    EXPECT_EQ(events[9]["payload"]["statusMessage"], "Automation completed successfully");

    EXPECT_EQ(text("SELECT status FROM automation_execution_runs"), "completed");
    EXPECT_EQ(text("SELECT completion_message FROM automation_execution_runs"),
              std::string(test_support::kSignUpClosingMessage));
    EXPECT_EQ(text("SELECT clipboard FROM automation_execution_runs"), "(null)");
    EXPECT_EQ(text("SELECT COUNT(*) FROM automation_execution_steps"), "2");
    EXPECT_EQ(text("SELECT status || ' ' || billed_minutes || ' ' || total_input_tokens || ' ' || "
                   "total_output_tokens || ' ' || api_calls FROM usage_sessions"),
              "completed 1 30 6 3");
}

// The stored model choice reaches the run as it does in the program.
TEST_F(InvokeToolRun, ARunUsesTheStoredModel) {
    auto chosen = invoke(data, "update_settings", R"({"settings": {"api_choice": "claude",
        "api_key_claude": "sk-test-key", "api_key_open_ai": "", "api_key_grok": "", "api_key_gemini": "",
        "model_claude": "claude-stored-choice", "model_openai": "", "model_grok": "", "model_gemini": "",
        "interval": "30", "is_dev_mode": false}})",
                         env);
    ASSERT_EQ(chosen.exit_code, 0) << chosen.stderr_text;
    auto output = play();
    ASSERT_EQ(output.exit_code, 0) << output.stderr_text;
    const auto requests = model.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests)
        EXPECT_EQ(nlohmann::json::parse(request.body).value("model", ""), "claude-stored-choice");
}

TEST_F(InvokeToolRun, AFailingModelExitsWithTheRunsError) {
    model.fail(500);
    auto output = play();
    EXPECT_EQ(output.exit_code, 1);
    const std::string error = text("SELECT error_message FROM automation_execution_runs");
    EXPECT_NE(error, "(null)");
    EXPECT_TRUE(output.stderr_text.ends_with(error + "\n")) << output.stderr_text;
    EXPECT_EQ(text("SELECT status FROM automation_execution_runs"), "failed");
    EXPECT_EQ(text("SELECT status FROM usage_sessions"), "cancelled");

    const auto events = events_of(output.stdout_text);
    ASSERT_GE(events.size(), 3u);
    const auto tail = std::vector(events.end() - 3, events.end());
    EXPECT_EQ(tail[0]["event"], "playback_status");
    EXPECT_EQ(tail[0]["payload"]["statusMessage"], "Automation failed: " + error);
    EXPECT_EQ(tail[1]["event"], "automation_stopped");
    EXPECT_EQ(tail[1]["payload"], nlohmann::json::object());
    EXPECT_EQ(tail[2]["event"], "automation_failed");
    EXPECT_TRUE(tail[2]["payload"].is_null());
}

}  // namespace
