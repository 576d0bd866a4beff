/*
 * Reads and writes the model chosen for each of six providers and the Codex reasoning effort
 * through provider_config, so ScopedModelSettings can swap them for a scope and restore them.
 */
#include "support/scoped_model_settings.hpp"

#include "engine/provider_config/provider_config.hpp"

namespace test_support {
namespace {

// Every provider the clients ask for a model.
using engine::llm_providers::provider::Provider;
// installed and install both walk this list, so a provider not listed here is neither saved nor
// restored.
constexpr Provider kProviders[] = {Provider::Claude, Provider::OpenAI, Provider::OpenAICodex,
                                   Provider::Grok,   Provider::Gemini, Provider::Proxy};

}  // namespace

ModelSettingsSlot::Value ModelSettingsSlot::installed() const {
    Value settings{.models = {}, .reasoning_effort = engine::provider_config::get_openai_codex_reasoning_effort()};
    for (Provider provider : kProviders) settings.models[provider] = engine::provider_config::get_model(provider);
    return settings;
}

void ModelSettingsSlot::install(const Value& settings) const {
    for (Provider provider : kProviders) {
        auto chosen = settings.models.find(provider);
        // A provider missing from the map is set to an empty name, which the header gives as its
        // built-in model; an empty map thus resets all six.
        engine::provider_config::set_model(provider, chosen == settings.models.end() ? "" : chosen->second);
    }
    engine::provider_config::set_openai_codex_reasoning_effort(settings.reasoning_effort);
}

}  // namespace test_support
