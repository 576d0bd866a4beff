/*
 * Holds process-wide model overrides and the Codex reasoning effort in two function-local statics,
 * each guarded by its own mutex. Setters replace values under the lock and getters copy them out
 * under the lock. An empty value stands for "not set" in both stores, and the getters then fall
 * back to built-in values.
 */
#include "engine/provider_config/provider_config.hpp"

#include <map>
#include <mutex>

namespace engine::provider_config {
namespace {

// Override per provider; a provider with no entry uses default_model.
struct ModelOverrides {
    std::mutex mutex;
    std::map<Provider, std::string> models;
};

struct ReasoningEffort {
    std::mutex mutex;
    std::string effort;
};

// Function-local static: built on first use (thread-safe in C++11 and later), so no
// static-initialisation order matters.
ModelOverrides& MODEL_OVERRIDES() {
    static ModelOverrides overrides;
    return overrides;
}

ReasoningEffort& OPENAI_CODEX_REASONING_EFFORT() {
    static ReasoningEffort effort;
    return effort;
}

}  // namespace

void set_model(Provider provider, std::string_view model) {
    auto& overrides = MODEL_OVERRIDES();
    std::lock_guard lock(overrides.mutex);
    // Empty means "use the default": the entry is erased rather than stored, so the map never
    // holds an empty model from this path.
    if (model.empty()) {
        overrides.models.erase(provider);
        return;
    }
    overrides.models.insert_or_assign(provider, std::string(model));
}

std::string get_model(Provider provider) {
    auto& overrides = MODEL_OVERRIDES();
    {
        std::lock_guard lock(overrides.mutex);
        // The override is copied while the lock is held; the default lookup below reads no shared
        // state, so it runs after the lock is released.
        if (auto it = overrides.models.find(provider); it != overrides.models.end() && !it->second.empty())
            return it->second;
    }
    return std::string(default_model(provider));
}

std::string_view default_model(Provider provider) {
    switch (provider) {
        case Provider::Grok: return "grok-3";
        case Provider::OpenAI: return "gpt-5";
        case Provider::OpenAICodex: return "gpt-5.5";
        case Provider::Gemini: return "gemini-2.5-flash";
        // Claude and Proxy both break out of the switch to the final return, so the proxy is
        // served the Claude model.
        case Provider::Claude:
        case Provider::Proxy: break;
    }
    return "claude-sonnet-4-5-20250929";
}

void set_openai_codex_reasoning_effort(std::string_view effort) {
    auto& stored = OPENAI_CODEX_REASONING_EFFORT();
    std::lock_guard lock(stored.mutex);
    stored.effort = effort;
}

std::string get_openai_codex_reasoning_effort() {
    auto& stored = OPENAI_CODEX_REASONING_EFFORT();
    std::lock_guard lock(stored.mutex);
    // Empty, including never set, reads as "medium"; the stored value itself stays empty.
    return stored.effort.empty() ? "medium" : stored.effort;
}

}  // namespace engine::provider_config
