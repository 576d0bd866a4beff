#pragma once
// The one place that turns the setting `api_choice` into a model service and its
// credential, and calls that service's client. Every caller that asks a model for
// text (decision step, planner, classifiers, bots) goes through here.
//
//   auto access = TRY(provider_selection::resolve_model_access(app));
//   auto reply = TRY(provider_selection::call_llm_api(access, system, prompt, 1024));

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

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

// Reads `api_choice` and the matching credential. A missing credential is an
// error with the text the user sees; `not_signed_in_text` replaces the proxy's
// not-signed-in text for callers that word it their own way.
core::Result<ModelAccess> resolve_model_access(const configuration::state::ServiceAccess& app,
                                               std::string_view not_signed_in_text = kUserNotAuthenticated);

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
