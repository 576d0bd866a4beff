#include "engine/provider_config/provider_config.hpp"

#include <gtest/gtest.h>

namespace {

namespace pc = engine::provider_config;

class ProviderConfig : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* p : {"claude", "openai", "openai-codex", "grok", "gemini", "proxy"}) pc::set_model(p, "");
        pc::set_openai_codex_reasoning_effort("");
    }
};

TEST_F(ProviderConfig, BuiltInModelsWhenNothingIsSet) {
    struct Case {
        const char* provider;
        const char* model;
    };
    const Case cases[] = {
        {"claude", "claude-sonnet-4-5-20250929"}, {"proxy", "claude-sonnet-4-5-20250929"},
        {"openai", "gpt-5"},                      {"openai-codex", "gpt-5.5"},
        {"grok", "grok-3"},                       {"gemini", "gemini-2.5-flash"},
        {"Grok", "claude-sonnet-4-5-20250929"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::get_model(c.provider), c.model) << c.provider;
}

TEST_F(ProviderConfig, OverrideAndRemoval) {
    pc::set_model("openai", "gpt-4.1");
    EXPECT_EQ(pc::get_model("openai"), "gpt-4.1");
    EXPECT_EQ(pc::get_model("grok"), "grok-3") << "overrides are per provider";
    pc::set_model("openai", "");
    EXPECT_EQ(pc::get_model("openai"), "gpt-5");
}

TEST_F(ProviderConfig, ReasoningEffortFallsBackToMedium) {
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
    pc::set_openai_codex_reasoning_effort("high");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "high");
    pc::set_openai_codex_reasoning_effort("");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
}

}  // namespace
