#pragma once
// The one place that turns the setting `api_choice` into a model service and its
// credential, and calls that service's client. Every caller that asks a model for
// text (decision step, planner, classifiers, bots) goes through here.
//
//   auto access = TRY(provider_selection::resolve_model_access(app));
//   auto reply = TRY(provider_selection::call_llm_api(access, system, prompt, 1024));

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "engine/llm_providers/provider.hpp"
#include "engine/types/llm_session.hpp"

namespace engine::llm_providers::provider_selection {

using provider::ModelReply;
using provider::Provider;
using provider::provider_name;

// Exact, case-sensitive; anything unknown ("claude", "Claude", "") is the Claude
// client with the API key.
Provider provider_for_choice(std::string_view api_choice);

struct ModelAccess {
    Provider provider = Provider::Claude;
    bool subscription = false;  // Claude through the subscription token (`api_choice` "claude-subscription")
    std::string credential;  // never log it
    bool pro_model = false;  // the cloud proxy's pro model (`use_pro_model` is "true")
};

inline constexpr std::string_view kUserNotAuthenticated = "User not authenticated - please login first";
inline constexpr std::string_view kSubscriptionAuthPrefix = "ChatGPT subscription auth: ";

// The services a caller does not offer, and the one it uses instead when
// `api_choice` names one of them; without a substitute that choice gives the
// caller no model access.
struct ProviderLimits {
    std::vector<Provider> excluded;
    std::optional<Provider> substitute;
};

// The intake answers and the continuation planner never call Gemini: a "gemini"
// choice uses Claude with the API key, as an unknown choice does.
inline const ProviderLimits kIntakeAndContinuationLimits{{Provider::Gemini}, Provider::Claude};
// The Discord bot never calls the cloud proxy: a "proxy" choice has no model there.
inline const ProviderLimits kDiscordBotLimits{{Provider::Proxy}, std::nullopt};

// The seven names a strict caller accepts: "claude", "claude-subscription",
// "openai", "openai-codex", "grok", "gemini", "proxy" (exact, case-sensitive).
bool is_known_choice(std::string_view api_choice);

// How one caller chooses: each caller words its failures its own way and some
// map the choices differently.
struct AccessRequest {
    // Replaces the setting `api_choice` when given.
    std::optional<std::string> api_choice;
    // The proxy's text when no user is signed in.
    std::string_view not_signed_in_text = kUserNotAuthenticated;
    // Put before the subscription sign-in's own error.
    std::string_view subscription_error_prefix = kSubscriptionAuthPrefix;
    // The services this caller does not offer, and their substitute.
    ProviderLimits limits;
    // The stored subscription token as it is: no refresh, no expiry check.
    bool stored_subscription_token = false;
    // A missing or blank stored key is handed to the client, whose call then
    // fails with its own text.
    bool blank_key_passed_on = false;
};

// Reads `api_choice` (unless the request gives one) and the matching
// credential. A credential that is missing, or nothing but white space, is an
// error with the text the user sees (a stored key only when the request says so).
core::Result<ModelAccess> resolve_model_access(const configuration::state::ServiceAccess& app,
                                               const AccessRequest& request = {});

// The chosen client's one-shot call; usage goes to the stateless tally. A stop
// request on `stop` ends the call at once. The reply carries its token counts.
core::Result<ModelReply> call_llm_api(const ModelAccess& access, std::string_view system_prompt,
                                      std::string_view user_prompt, std::uint32_t max_tokens,
                                      std::stop_token stop = {});

// The chosen client's conversation call on a run's session.
core::Result<ModelReply> call_llm_api_with_session(const ModelAccess& access, types::LLMSession& session,
                                                   std::string user_message, std::uint32_t max_tokens,
                                                   std::stop_token stop = {});

}  // namespace engine::llm_providers::provider_selection
