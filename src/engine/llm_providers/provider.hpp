#pragma once
// The model services a run can use. The setting `api_choice` is turned into one
// of them once, by provider_selection; below that the enumeration travels, and
// its name appears only where it is stored or logged.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::llm_providers::provider {

enum class Provider { Claude, OpenAI, OpenAICodex, Grok, Gemini, Proxy };

// "claude", "openai", "openai-codex", "grok", "gemini", "proxy".
std::string_view provider_name(Provider provider);

// A model's reply with the token counts of the call that produced it.
struct ModelReply {
    std::string text;
    std::uint32_t input_tokens = 0;
    std::uint32_t output_tokens = 0;

    bool operator==(const ModelReply&) const = default;
};

}  // namespace engine::llm_providers::provider
