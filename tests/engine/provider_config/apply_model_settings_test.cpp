/*
 * Checks how stored settings reach the provider_config model choices:
 * migrate_and_apply_model_settings rewrites retired ChatGPT subscription model names before
 * applying them, while apply_model_settings applies stored values as they are. Each test gets a
 * settings database freshly initialised in a temporary directory, model choices that start with no
 * overrides, and a capture of the provider_config logger so migration messages can be counted.
 * Tests write rows through set, run one of the two entry points against the same AppState, then
 * compare the stored row and what get_model or get_openai_codex_reasoning_effort now return.
 */
#include "engine/provider_config/apply_model_settings.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "configuration/database.hpp"
#include "core/log.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "settings/access.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_model_settings.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace pc = engine::provider_config;
using pc::Provider;
using settings::access::read_setting_value;

class ApplyModelSettings : public ::testing::Test {
protected:
    void SetUp() override {
        state.set_connection(configuration::database::initialize_database(dir / "data").value());
    }
    // ASSERT_TRUE inside a helper returns only from the helper, so a failed write marks the test
    // failed but the calling test keeps running.
    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(settings::access::write_setting(state, key, value));
    }

    test_support::TempDir dir;
    configuration::state::AppState state;
    test_support::ScopedModelSettings models{{}};
    test_support::LogCapture log{core::logger_for("Vestrel::engine::provider_config")};
};

TEST_F(ApplyModelSettings, RetiredSubscriptionModelsAreMigratedAtStart) {
    struct Case {
        std::string stored;
        std::string stored_after;
        std::string model;
    };
    const std::string built_in(pc::default_model(Provider::OpenAICodex));
    // "gpt-5" and "gpt-5-codex" are cleared to an empty row and fall back to the built-in model;
    // "gpt-5.1" and "GPT-5" are kept, so the match is exact and case-sensitive.
    const Case cases[] = {
        {"gpt-5", "", built_in},
        {"gpt-5-codex", "", built_in},
        {"gpt-5.1", "gpt-5.1", "gpt-5.1"},
        {"GPT-5", "GPT-5", "GPT-5"},
    };
    for (const auto& c : cases) {
        set("model_openai_codex", c.stored);
        pc::migrate_and_apply_model_settings(state);
        EXPECT_EQ(read_setting_value(state, "model_openai_codex"), c.stored_after) << c.stored;
        EXPECT_EQ(pc::get_model(Provider::OpenAICodex), c.model) << c.stored;
    }
    const auto logged = log.lines();
    // The search includes the closing quote after gpt-5, so the 'gpt-5-codex' migration line does
    // not match; only the first case counts, giving 1.
    const auto migrated = std::ranges::count_if(logged, [&](const std::string& line) {
        return line.find("Migrating invalid ChatGPT subscription model 'gpt-5' -> default '" + built_in + "'") !=
               std::string::npos;
    });
    EXPECT_EQ(migrated, 1);
}

TEST_F(ApplyModelSettings, FreshStoreReplacesLeftOverChoicesWithTheBuiltInOnes) {
    pc::set_model(Provider::OpenAICodex, "left-over");
    pc::set_model(Provider::Grok, "left-over");
    pc::set_openai_codex_reasoning_effort("high");
    pc::migrate_and_apply_model_settings(state);
    // Seeded rows hold the built-in names; unseeded keys are passed on as empty.
    for (Provider provider : {Provider::Claude, Provider::OpenAI, Provider::OpenAICodex, Provider::Grok, Provider::Gemini})
        EXPECT_EQ(pc::get_model(provider), pc::default_model(provider)) << engine::llm_providers::provider::provider_name(provider);
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
}

TEST_F(ApplyModelSettings, SavedSettingsTakeEffect) {
    set("model_claude", "claude-opus-4");
    set("model_gemini", "");
    set("openai_codex_reasoning_effort", "low");
    set("model_openai_codex", "gpt-5");
    // Without the migration step the retired "gpt-5" stays in effect, and an empty Gemini row
    // falls back to its default just like an unset one.
    pc::apply_model_settings(state);
    EXPECT_EQ(pc::get_model(Provider::Claude), "claude-opus-4");
    EXPECT_EQ(pc::get_model(Provider::Gemini), pc::default_model(Provider::Gemini));
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "low");
    EXPECT_EQ(pc::get_model(Provider::OpenAICodex), "gpt-5") << "saving applies what the user chose";
}

}  // namespace
