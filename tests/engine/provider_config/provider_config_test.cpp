/*
 * Checks the Provider-keyed model choices held by provider_config. Proxy reports Claude's default
 * model. An override changes only its own provider, and setting it to an empty string restores the
 * default. The ChatGPT reasoning effort reads "medium" until it is set and again after an empty
 * value. The fixture starts every test with no overrides.
 */
#include "engine/provider_config/provider_config.hpp"

#include <gtest/gtest.h>

#include "support/scoped_model_settings.hpp"

namespace {

namespace pc = engine::provider_config;
using pc::Provider;

class ProviderConfig : public ::testing::Test {
protected:
    test_support::ScopedModelSettings models{{}};
};

TEST_F(ProviderConfig, ProxyUsesTheClaudeModel) {
    // The proxy speaks the Claude API.
    EXPECT_EQ(pc::get_model(Provider::Proxy), pc::default_model(Provider::Claude));
    EXPECT_NE(pc::get_model(Provider::Grok), pc::default_model(Provider::Claude));
}

TEST_F(ProviderConfig, OverrideAndRemoval) {
    pc::set_model(Provider::OpenAI, "gpt-4.1");
    EXPECT_EQ(pc::get_model(Provider::OpenAI), "gpt-4.1");
    EXPECT_EQ(pc::get_model(Provider::Grok), pc::default_model(Provider::Grok)) << "overrides are per provider";
    pc::set_model(Provider::OpenAI, "");
    EXPECT_EQ(pc::get_model(Provider::OpenAI), pc::default_model(Provider::OpenAI));
}

TEST_F(ProviderConfig, ReasoningEffortFallsBackToMedium) {
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
    pc::set_openai_codex_reasoning_effort("high");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "high");
    pc::set_openai_codex_reasoning_effort("");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
}

}  // namespace
