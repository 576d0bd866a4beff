#pragma once
// Which model the chat router asks. Only the seven exact choices count; a
// service the bot does not offer, or a missing or blank credential, means the
// router asks no model.

#include <optional>
#include <string_view>

#include "configuration/state.hpp"
#include "engine/llm_providers/provider_selection.hpp"

namespace engine::chat_bot {

std::optional<llm_providers::provider_selection::ModelAccess> get_classify_api_key(
    const configuration::state::ServiceAccess& app, std::string_view api_choice,
    const llm_providers::provider_selection::ProviderLimits& limits);

}  // namespace engine::chat_bot
