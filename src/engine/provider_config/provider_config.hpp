#pragma once
// Model names and the reasoning effort the model clients use, held in memory and
// set from the stored settings at start-up and whenever the settings are saved.

#include <string>
#include <string_view>

#include "engine/llm_providers/provider.hpp"

namespace engine::provider_config {

using llm_providers::provider::Provider;

// A non-empty model replaces the provider's override; an empty one removes it.
void set_model(Provider provider, std::string_view model);
// The override when one is set, else the provider's built-in model.
std::string get_model(Provider provider);
// The built-in model of a provider (the proxy serves the Claude model).
std::string_view default_model(Provider provider);

void set_openai_codex_reasoning_effort(std::string_view effort);
// The stored effort, or "medium" when it is empty.
std::string get_openai_codex_reasoning_effort();

}  // namespace engine::provider_config
