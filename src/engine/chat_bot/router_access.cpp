/*
 * Turns a chat router's service choice into model access. An unknown choice yields none at once.
 * Otherwise provider selection resolves the access with the given limits and a stored subscription
 * token allowed.
 */
#include "engine/chat_bot/router_access.hpp"

#include <string>

namespace engine::chat_bot {

namespace selection = llm_providers::provider_selection;

std::optional<selection::ModelAccess> get_classify_api_key(const configuration::state::ServiceAccess& app,
                                                           std::string_view api_choice,
                                                           const selection::ProviderLimits& limits) {
    if (!selection::is_known_choice(api_choice)) return std::nullopt;
    auto access = selection::resolve_model_access(
        app, {.api_choice = std::string(api_choice), .limits = limits, .stored_subscription_token = true});
    // A failed resolution also becomes none, so callers get one empty result whatever the reason.
    if (!access) return std::nullopt;
    return std::move(*access);
}

}  // namespace engine::chat_bot
