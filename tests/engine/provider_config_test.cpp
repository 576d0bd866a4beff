/*
 * Checks the string-keyed form of provider_config, where get_model and default_model take provider
 * names. Claude's default answers for "proxy", for names that differ only in case and for the
 * empty name. Overrides are kept per name, and an empty model removes one. The reasoning effort
 * falls back to "medium" when it is unset or emptied.
 */
#include "engine/provider_config.hpp"

#include <gtest/gtest.h>

#include "support/scoped_model_settings.hpp"

namespace {

namespace pc = engine::provider_config;

class ProviderConfig : public ::testing::Test {
protected:
    test_support::ScopedModelSettings models{{}};
};

TEST_F(ProviderConfig, ProxyAndUnknownProvidersUseTheClaudeModel) {
    // The proxy speaks the Claude API; names match exactly, so "Grok" is unknown.
    for (const char* provider : {"proxy", "Grok", ""})
        EXPECT_EQ(pc::get_model(provider), pc::default_model("claude")) << provider;
    // Lower-case "grok" is a known name, so it gets its own default rather than Claude's.
    EXPECT_NE(pc::get_model("grok"), pc::default_model("claude"));
}

TEST_F(ProviderConfig, OverrideAndRemoval) {
    pc::set_model("openai", "gpt-4.1");
    EXPECT_EQ(pc::get_model("openai"), "gpt-4.1");
    EXPECT_EQ(pc::get_model("grok"), pc::default_model("grok")) << "overrides are per provider";
    pc::set_model("openai", "");
    EXPECT_EQ(pc::get_model("openai"), pc::default_model("openai"));
}

TEST_F(ProviderConfig, ReasoningEffortFallsBackToMedium) {
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
    pc::set_openai_codex_reasoning_effort("high");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "high");
    pc::set_openai_codex_reasoning_effort("");
    EXPECT_EQ(pc::get_openai_codex_reasoning_effort(), "medium");
}

}  // namespace
