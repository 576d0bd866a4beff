#pragma once
// The model services a run can use. The setting `api_choice` is turned into one
// of them once, by provider_selection; below that the enumeration travels, and
// its name appears only where it is stored or logged.

#include <string_view>

namespace engine::llm_providers::provider {

enum class Provider { Claude, OpenAI, OpenAICodex, Grok, Gemini, Proxy };

// "claude", "openai", "openai-codex", "grok", "gemini", "proxy".
std::string_view provider_name(Provider provider);

}  // namespace engine::llm_providers::provider
