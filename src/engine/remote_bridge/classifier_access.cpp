/*
 * Picks the model the classifiers ask and sends them one request. An unknown api_choice stops with
 * no access; otherwise access is resolved allowing a stored subscription token. ask_classifier
 * caps the reply at 500 tokens and returns only its text.
 */
#include "engine/remote_bridge/classifier_access.hpp"

#include "settings/access.hpp"

namespace engine::remote_bridge {

namespace selection = llm_providers::provider_selection;

namespace {
constexpr std::uint32_t kClassifierMaxTokens = 500;
}

ClassifierAccess classifier_access(const configuration::state::ServiceAccess& app) {
    ClassifierAccess out{.api_choice = settings::access::read_setting_value(app, "api_choice")};
    out.known_choice = selection::is_known_choice(out.api_choice);
    if (!out.known_choice) return out;
    auto access = selection::resolve_model_access(
        app, {.api_choice = out.api_choice, .stored_subscription_token = true});
    // A failed resolution only leaves access empty, and its error is dropped rather than returned.
    if (access) out.access = std::move(*access);
    return out;
}

core::Result<std::string> ask_classifier(const selection::ModelAccess& access, std::string_view system_prompt,
                                         std::string_view user_message) {
    auto reply = TRY(selection::call_llm_api(access, system_prompt, user_message, kClassifierMaxTokens));
    return std::move(reply.text);
}

}  // namespace engine::remote_bridge
