#include "engine/provider_config.hpp"

#include <gtest/gtest.h>

namespace {

namespace pc = engine::provider_config;
using pc::Provider;

class ProviderConfig : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto p : {Provider::Claude, Provider::OpenAI, Provider::OpenAICodex, Provider::Grok, Provider::Gemini,
                       Provider::Proxy})
            pc::set_model(p, "");
        pc::set_openai_codex_reasoning_effort("");
    }
};

TEST_F(ProviderConfig, BuiltInModelsWhenNothingIsSet) {
    struct Case {
        Provider provider;
        const char* model;
    };
    const Case cases[] = {
        {Provider::Claude, "claude-sonnet-4-5-20250929"}, {Provider::Proxy, "claude-sonnet-4-5-20250929"},
        {Provider::OpenAI, "gpt-5"},                      {Provider::OpenAICodex, "gpt-5.5"},
        {Provider::Grok, "grok-3"},                       {Provider::Gemini, "gemini-2.5-flash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::get_model(c.provider), c.model) << engine::llm_providers::provider::provider_name(c.provider);
}

TEST_F(ProviderConfig, OverrideAndRemoval) {
    pc::set_model(Provider::OpenAI, "gpt-4.1");
    EXPECT_EQ(pc::get_model(Provider::OpenAI), "gpt-4.1");
    EXPECT_EQ(pc::get_model(Provider::Grok), "grok-3") << "overrides are per provider";
    pc::set_model(Provider::OpenAI, "");
    EXPECT_EQ(pc::get_model(Provider::OpenAI), "gpt-5");
}

TEST_F(ProviderConfig, ReasoningEffortFallsBackToMedium) {
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
    pc::set_openai_codex_reasoning_effort("high");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "high");
    pc::set_openai_codex_reasoning_effort("");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
}

}  // namespace
