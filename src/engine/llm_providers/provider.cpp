/*
 * Gives each Provider the name used where it is stored or logged.
 */
#include "engine/llm_providers/provider.hpp"

namespace engine::llm_providers::provider {

std::string_view provider_name(Provider provider) {
    switch (provider) {
        case Provider::Claude: return "claude";
        case Provider::OpenAI: return "openai";
        case Provider::OpenAICodex: return "openai-codex";
        case Provider::Grok: return "grok";
        case Provider::Gemini: return "gemini";
        case Provider::Proxy: return "proxy";
    }
    // Reached only for a value outside the enumerators, which is then named "claude".
    return "claude";
}

}  // namespace engine::llm_providers::provider
