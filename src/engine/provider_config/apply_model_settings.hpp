#pragma once
// Hands the stored model names and the reasoning effort to the model clients'
// in-memory configuration.

#include "configuration/state.hpp"

namespace engine::provider_config {

// Reads model_claude, model_openai, model_openai_codex, model_grok, model_gemini
// and openai_codex_reasoning_effort and applies them (empty values included).
// Called after the settings are saved.
void apply_model_settings(const configuration::state::ServiceAccess& app);

// Start-up form: first rewrites a retired subscription model ("gpt-5",
// "gpt-5-codex") stored in model_openai_codex to the empty text, so that the
// built-in default applies, then applies everything as above.
void migrate_and_apply_model_settings(const configuration::state::ServiceAccess& app);

}  // namespace engine::provider_config
