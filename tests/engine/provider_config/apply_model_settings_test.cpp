#include "engine/provider_config/apply_model_settings.hpp"

#include <SQLiteCpp/Database.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "core/log.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "repository/settings_access.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace pc = engine::provider_config;
using repository::settings_access::read_setting_value;

class ApplyModelSettings : public ::testing::Test {
protected:
    void SetUp() override {
        state.set_connection(configuration::database::initialize_database(dir / "data").value());
        log = core::logger_for("Vestrel::engine::provider_config");
        log->sinks().push_back(lines);
    }
    void TearDown() override {
        log->sinks().pop_back();
        for (const char* p : {"claude", "openai", "openai-codex", "grok", "gemini"}) pc::set_model(p, "");
        pc::set_openai_codex_reasoning_effort("");
    }
    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(repository::settings_access::write_setting(state, key, value));
    }

    test_support::TempDir dir;
    configuration::state::AppState state;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
};

TEST_F(ApplyModelSettings, RetiredSubscriptionModelsAreMigratedAtStart) {
    struct Case {
        std::string stored;
        std::string stored_after;
        std::string model;
    };
    const Case cases[] = {
        {"gpt-5", "", "gpt-5.5"},
        {"gpt-5-codex", "", "gpt-5.5"},
        {"gpt-5.1", "gpt-5.1", "gpt-5.1"},
        {"GPT-5", "GPT-5", "GPT-5"},
    };
    for (const auto& c : cases) {
        set("model_openai_codex", c.stored);
        pc::migrate_and_apply_model_settings(state);
        EXPECT_EQ(read_setting_value(state, "model_openai_codex"), c.stored_after) << c.stored;
        EXPECT_EQ(pc::get_model("openai-codex"), c.model) << c.stored;
    }
    const auto logged = lines->last_formatted();
    const auto migrated = std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("Migrating invalid ChatGPT subscription model 'gpt-5' -> default 'gpt-5.5'") !=
               std::string::npos;
    });
    EXPECT_EQ(migrated, 1);
}

TEST_F(ApplyModelSettings, FreshStoreUsesSeededModelsAndDefaults) {
    pc::set_model("openai-codex", "left-over");
    pc::set_openai_codex_reasoning_effort("high");
    pc::migrate_and_apply_model_settings(state);
    EXPECT_EQ(pc::get_model("claude"), "claude-sonnet-4-5-20250929");
    EXPECT_EQ(pc::get_model("grok"), "grok-3");
    EXPECT_EQ(pc::get_model("openai-codex"), "gpt-5.5") << "an unseeded key is passed on as empty";
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
}

TEST_F(ApplyModelSettings, SavedSettingsTakeEffect) {
    set("model_claude", "claude-opus-4");
    set("model_gemini", "");
    set("openai_codex_reasoning_effort", "low");
    set("model_openai_codex", "gpt-5");
    pc::apply_model_settings(state);
    EXPECT_EQ(pc::get_model("claude"), "claude-opus-4");
    EXPECT_EQ(pc::get_model("gemini"), "gemini-2.5-flash");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "low");
    EXPECT_EQ(pc::get_model("openai-codex"), "gpt-5") << "saving applies what the user chose";
}

}  // namespace
