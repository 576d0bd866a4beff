#include "configuration/settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "configuration/settings_keys.hpp"

namespace {

using configuration::settings::settings_from_json_text;
using nlohmann::json;

json full_settings() {
    return json::parse(R"({
        "is_dev_mode": false, "interval": "10", "auto_start": true, "api_choice": "claude",
        "api_key_claude": "sk-ant-123", "api_key_claude_oauth": "oauth-1", "api_key_open_ai": "",
        "api_key_grok": "", "api_key_gemini": "g-key", "use_pro_model": true, "store_task_data": false,
        "model_claude": "claude-sonnet-4-5-20250929", "model_openai": "gpt-5", "model_openai_codex": "",
        "openai_codex_reasoning_effort": "high", "model_grok": "grok-3", "model_gemini": "gemini-2.5-flash"
    })");
}

TEST(SettingsRecord, EveryRequiredKeyMissingInTurnIsNamed) {
    for (const char* key : {"is_dev_mode", "interval", "api_choice", "api_key_claude", "api_key_open_ai",
                            "api_key_grok", "api_key_gemini", "model_claude", "model_openai", "model_grok",
                            "model_gemini"}) {
        auto object = full_settings();
        object.erase(key);
        auto parsed = settings_from_json_text(object.dump());
        ASSERT_FALSE(parsed) << key;
        EXPECT_EQ(parsed.error(), std::string("missing field `") + key + "`");
    }
}

TEST(SettingsRecord, OptionalKeysTakeTheirDefaultsAndUnknownKeysAreDropped) {
    auto object = full_settings();
    for (const char* key : {"auto_start", "api_key_claude_oauth", "use_pro_model", "store_task_data",
                            "model_openai_codex", "openai_codex_reasoning_effort"})
        object.erase(key);
    object["theme"] = "dark";
    auto parsed = settings_from_json_text(object.dump());
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_FALSE(parsed->auto_start);
    EXPECT_FALSE(parsed->use_pro_model);
    EXPECT_FALSE(parsed->store_task_data);
    EXPECT_EQ(parsed->api_key_claude_oauth, "");
    EXPECT_EQ(parsed->model_openai_codex, "");
    EXPECT_EQ(parsed->openai_codex_reasoning_effort, "");
    EXPECT_EQ(parsed->interval, "10");
    EXPECT_EQ(parsed->api_key_gemini, "g-key");
}

TEST(SettingsRecord, RefusedInputs) {
    struct Case {
        std::string text;
        std::string error;
    };
    const auto base = full_settings().dump();
    auto with = [&](const char* key, json value) {
        auto object = full_settings();
        object[key] = value;
        return object.dump();
    };
    const Case cases[] = {
        {with("interval", 10), "invalid type for field `interval`: expected a string"},
        {with("is_dev_mode", "true"), "invalid type for field `is_dev_mode`: expected a boolean"},
        {with("auto_start", nullptr), "invalid type for field `auto_start`: expected a boolean"},
        {with("model_openai_codex", 5), "invalid type for field `model_openai_codex`: expected a string"},
        {"{\"interval\": \"10\", " + base.substr(1), "duplicate field `interval`"},
        {"[1, 2]", "invalid type: expected a settings object"},
    };
    for (const auto& c : cases) {
        auto parsed = settings_from_json_text(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
    EXPECT_FALSE(settings_from_json_text("{\"interval\": "));
}

TEST(SettingsRecord, DuplicatesInsideNestedValuesDoNotCount) {
    auto object = full_settings();
    auto text = object.dump();
    text.insert(1, R"("theme": {"a": 1, "b": 2}, "extra": {"a": 3}, )");
    EXPECT_TRUE(settings_from_json_text(text));
}

TEST(SettingsRecord, DebugTextShowsCredentialsOnlyAsPresenceAndLength) {
    auto parsed = settings_from_json_text(full_settings().dump());
    ASSERT_TRUE(parsed);
    parsed->interval = "1\"0";
    const auto text = configuration::settings::debug_text(*parsed);
    EXPECT_EQ(text,
              "Settings { is_dev_mode: false, interval: \"1\\\"0\", auto_start: true, api_choice: \"claude\", "
              "api_key_claude: <set, 10 bytes>, api_key_claude_oauth: <set, 7 bytes>, api_key_open_ai: <empty>, "
              "api_key_grok: <empty>, api_key_gemini: <set, 5 bytes>, use_pro_model: true, store_task_data: false, "
              "model_claude: \"claude-sonnet-4-5-20250929\", model_openai: \"gpt-5\", model_openai_codex: \"\", "
              "openai_codex_reasoning_effort: \"high\", model_grok: \"grok-3\", model_gemini: \"gemini-2.5-flash\" }");
    EXPECT_EQ(text.find("sk-ant"), std::string::npos);
}

TEST(SettingsRecord, RowsInSavingOrder) {
    auto parsed = settings_from_json_text(full_settings().dump());
    ASSERT_TRUE(parsed);
    std::vector<std::string> rows;
    for (const auto& row : configuration::settings::setting_rows(*parsed))
        rows.push_back(row.setting_key + "=" + row.setting_value);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "interval=10", "is_dev_mode=false", "auto_start=true", "api_choice=claude",
                        "api_key_claude=sk-ant-123", "api_key_claude_oauth=oauth-1", "api_key_open_ai=",
                        "api_key_grok=", "api_key_gemini=g-key", "use_pro_model=true", "store_task_data=false",
                        "model_claude=claude-sonnet-4-5-20250929", "model_openai=gpt-5", "model_openai_codex=",
                        "model_grok=grok-3", "model_gemini=gemini-2.5-flash", "openai_codex_reasoning_effort=high"}));
}

TEST(SettingsKeys, ReaderRules) {
    using namespace configuration::settings_keys;
    for (auto [value, yes] : {std::pair{"true", true}, {"TRUE", false}, {"True", false}, {"1", false}, {"", false},
                              {" true", false}})
        EXPECT_EQ(flag_value(value), yes) << value;

    for (auto [value, yes] : {std::pair{"", true}, {"true", true}, {"False", true}, {"off", false}, {"0", false},
                              {"no", false}, {"false", false}, {"OFF", true}})
        EXPECT_EQ(cloud_enabled_value(value), yes) << value;

    struct Admit {
        const char* list;
        const char* user;
        bool admitted;
    };
    for (const Admit& c : {Admit{"", "42", false}, Admit{" , ", "42", false}, Admit{"42", "42", true},
                           Admit{"7, 42 ,9", "42", true}, Admit{"142,420", "42", false}, Admit{"42", "", false},
                           Admit{",", "", false}})
        EXPECT_EQ(allowed_users_admit(c.list, c.user), c.admitted) << c.list << " / " << c.user;

    for (auto [value, id] : {std::pair<const char*, std::optional<std::int64_t>>{"3", 3}, {"0", std::nullopt},
                             {"-2", std::nullopt}, {"", std::nullopt}, {"4x", std::nullopt}, {"2.5", std::nullopt},
                             {"+2", 2}, {"+", std::nullopt}, {"++2", std::nullopt}, {"+-2", std::nullopt},
                             {" 3", std::nullopt}})
        EXPECT_EQ(selected_role_id(value), id) << value;

    EXPECT_TRUE(is_credential_key("telegram_bot_token"));
    EXPECT_TRUE(is_credential_key("openai_codex_refresh"));
    EXPECT_FALSE(is_credential_key("openai_codex_expires_ms"));
    EXPECT_FALSE(is_credential_key("user_id"));
}

}  // namespace
