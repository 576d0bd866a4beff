#pragma once
// How log lines name the model service a call goes to ("Claude API", "Dorvan
// Cloud proxy", ...).

#include <string_view>

#include "engine/llm_providers/provider.hpp"

namespace engine::llm_providers {

inline std::string_view service_label(provider::Provider provider) {
    using provider::Provider;
    switch (provider) {
        case Provider::Proxy:
            return "Dorvan Cloud proxy";
        case Provider::Grok:
            return "Grok API";
        case Provider::Gemini:
            return "Gemini API";
        case Provider::OpenAI:
            return "OpenAI API";
        case Provider::OpenAICodex:
            return "ChatGPT subscription (Codex)";
        case Provider::Claude:
            break;
    }
    return "Claude API";
}

}  // namespace engine::llm_providers
