/*
 * Turns the api_choice setting into a Provider and gathers what its client needs, then runs the
 * call and returns the text with its token counts. resolve_model_access applies the caller's
 * exclusions and substitute, then takes a credential by kind. That is a stored key setting for
 * Claude, OpenAI, Grok and Gemini, the signed-in user's service token for Proxy, and the
 * subscription sign-in for OpenAICodex. call_llm_api and call_llm_api_with_session clear this
 * thread's last recorded usage, dispatch to the client and read back what it recorded.
 */
#include "engine/llm_providers/provider_selection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "auth/openai_codex_oauth/active_credentials.hpp"
#include "auth/openai_codex_oauth/credentials.hpp"
#include "core/utf8.hpp"
#include "engine/llm_providers/chat_completions.hpp"
#include "engine/llm_providers/claude.hpp"
#include "engine/llm_providers/gemini.hpp"
#include "engine/llm_providers/openai_codex.hpp"
#include "engine/llm_providers/proxy.hpp"
#include "engine/usage_tracker.hpp"
#include "settings/access.hpp"
#include "settings/service_token.hpp"

namespace engine::llm_providers::provider_selection {
namespace {

using configuration::state::ServiceAccess;
using settings::access::read_setting_flag;
using settings::access::read_setting_value;

// The setting that holds a service's key, and the error text used when that setting is blank.
struct KeyedCredential {
    const char* setting_key;
    std::string_view missing_text;
};

// The credential setting of each service that uses a stored key.
std::optional<KeyedCredential> keyed_credential(Provider provider, bool subscription) {
    // Claude reads its OAuth token setting when subscription is set and its API key otherwise;
    // OpenAICodex and Proxy get none and are resolved separately.
    switch (provider) {
        case Provider::Claude:
            if (subscription)
                return KeyedCredential{"api_key_claude_oauth",
                                       "Claude OAuth token is not configured. Run `claude setup-token` and paste the "
                                       "token in Settings."};
            return KeyedCredential{"api_key_claude", claude::kMissingApiKeyText};
        case Provider::OpenAI: return KeyedCredential{"api_key_open_ai", "OpenAI API key is not configured"};
        case Provider::Grok: return KeyedCredential{"api_key_grok", "Grok API key is not configured"};
        case Provider::Gemini: return KeyedCredential{"api_key_gemini", "Gemini API key is not configured"};
        case Provider::OpenAICodex:
        case Provider::Proxy: return std::nullopt;
    }
    return std::nullopt;
}

// The signed-in user's unexpired service token.
core::Result<std::string> service_token(const ServiceAccess& app, std::string_view not_signed_in_text) {
    // An empty user_id means no one is signed in, which is reported with the caller's text.
    const std::string user_id = read_setting_value(app, "user_id");
    if (user_id.empty()) return core::fail(std::string(not_signed_in_text));
    // There are three outcomes: a read error is wrapped as "Failed to get auth token", an empty
    // value means the sign-in expired, and a present value is the token.
    auto token = settings::service_token::valid_token(app, user_id);
    if (!token) return core::fail(fmt::format("Failed to get auth token: {}", token.error()));
    if (!*token) return core::fail("Authentication expired - please login again");
    return **token;
}

// The stored sign-in as it is.
core::Result<auth::openai_codex_oauth::CodexCredentials> stored_subscription_credentials(const ServiceAccess& app) {
    // Used in place of get_active_credentials when the request asks for the stored token; any
    // failed load gives the not-signed-in text and drops its own error.
    auto stored = auth::openai_codex_oauth::load(app);
    if (!stored) return core::fail(std::string(auth::openai_codex_oauth::kNotSignedInText));
    return std::move(*stored);
}

// The stored "api_choice" values and the service each one selects.
constexpr std::pair<std::string_view, Provider> kChoices[] = {
    {"claude", Provider::Claude}, {"claude-subscription", Provider::Claude}, {"openai", Provider::OpenAI},
    {"openai-codex", Provider::OpenAICodex}, {"grok", Provider::Grok}, {"gemini", Provider::Gemini},
    {"proxy", Provider::Proxy}};

// Exact, case-sensitive match against kChoices; e.g. "openai-codex" finds OpenAICodex while
// "Claude" gives nullptr. The pointer refers into the static table.
const Provider* chosen_provider(std::string_view api_choice) {
    const auto* found = std::ranges::find(kChoices, api_choice, &std::pair<std::string_view, Provider>::first);
    return found == std::end(kChoices) ? nullptr : &found->second;
}

}  // namespace

Provider provider_for_choice(std::string_view api_choice) {
    const Provider* provider = chosen_provider(api_choice);
    return provider ? *provider : Provider::Claude;  // an unknown choice falls back to Claude
}

bool is_known_choice(std::string_view api_choice) { return chosen_provider(api_choice) != nullptr; }

core::Result<ModelAccess> resolve_model_access(const ServiceAccess& app, const AccessRequest& request) {
    ModelAccess access;
    // A choice given in the request overrides the stored setting.
    const std::string api_choice =
        request.api_choice ? *request.api_choice : read_setting_value(app, "api_choice");
    access.provider = provider_for_choice(api_choice);
    // Only "claude-subscription" marks a subscription; plain "claude" uses the API key.
    access.subscription = api_choice == "claude-subscription";
    const auto& limits = request.limits;
    // An excluded service either fails or is replaced by the substitute, which never keeps the
    // subscription flag; e.g. "claude-subscription" with Claude excluded and OpenAI as substitute
    // reads api_key_open_ai.
    if (std::ranges::find(limits.excluded, access.provider) != limits.excluded.end()) {
        if (!limits.substitute)
            return core::fail(
                fmt::format("The {} model service is not used here", provider_name(access.provider)));
        access.provider = *limits.substitute;
        access.subscription = false;
    }

    if (auto keyed = keyed_credential(access.provider, access.subscription)) {
        access.credential = read_setting_value(app, keyed->setting_key);
        // A key of only white space counts as missing unless blank_key_passed_on is set; the key
        // itself is kept untrimmed.
        if (!request.blank_key_passed_on && core::utf8::remove_white_space(access.credential).empty())
            return core::fail(std::string(keyed->missing_text));
        return access;
    }
    // Proxy uses the user's service token and the use_pro_model flag instead of a stored key.
    if (access.provider == Provider::Proxy) {
        access.credential = TRY(service_token(app, request.not_signed_in_text));
        access.pro_model = read_setting_flag(app, "use_pro_model");
        return access;
    }
    // Only OpenAICodex gets here; the request picks the stored sign-in or get_active_credentials,
    // and any error gets the request's prefix.
    auto credentials = request.stored_subscription_token ? stored_subscription_credentials(app)
                                                         : auth::openai_codex_oauth::get_active_credentials(app);
    if (!credentials) return core::fail(fmt::format("{}{}", request.subscription_error_prefix, credentials.error()));
    // Only the access token is kept from the credentials.
    access.credential = std::move(credentials->access);
    return access;
}

namespace {

core::Result<std::string> client_call(const ModelAccess& access, std::string_view system_prompt,
                                      std::string_view user_prompt, std::uint32_t max_tokens,
                                      std::stop_token stop) {
    // Claude breaks out of the switch to the call after it, which also serves any value outside
    // the enumerators.
    const std::string& key = access.credential;
    switch (access.provider) {
        case Provider::OpenAI:
            return chat_completions::call_llm_api(chat_completions::kOpenAI, key, system_prompt, user_prompt,
                                                  max_tokens, {.stop = stop});
        case Provider::Grok:
            return chat_completions::call_llm_api(chat_completions::kGrok, key, system_prompt, user_prompt,
                                                  max_tokens, {.stop = stop});
        case Provider::Gemini:
            return gemini::call_llm_api(key, system_prompt, user_prompt, max_tokens, {.stop = stop});
        case Provider::Proxy:
            return proxy::call_llm_api(key, system_prompt, user_prompt, max_tokens, {.stop = stop});
        case Provider::OpenAICodex:
            return openai_codex::call_llm_api(key, system_prompt, user_prompt, max_tokens, {.stop = stop});
        case Provider::Claude: break;
    }
    return claude::call_llm_api(key, system_prompt, user_prompt, max_tokens, {.stop = stop});
}

core::Result<std::string> client_session_call(const ModelAccess& access, types::LLMSession& session,
                                              std::string user_message, std::uint32_t max_tokens,
                                              std::stop_token stop) {
    const std::string& key = access.credential;
    // A named reference to the by-value parameter; each branch moves from it once.
    std::string& message = user_message;
    switch (access.provider) {
        case Provider::OpenAI:
            return chat_completions::call_llm_api_with_session(chat_completions::kOpenAI, key, session,
                                                               std::move(message), max_tokens, {.stop = stop});
        case Provider::Grok:
            return chat_completions::call_llm_api_with_session(chat_completions::kGrok, key, session,
                                                               std::move(message), max_tokens, {.stop = stop});
        case Provider::Gemini:
            return gemini::call_llm_api_with_session(key, session, std::move(message), max_tokens, {.stop = stop});
        case Provider::Proxy:
            return proxy::call_llm_api_with_session(key, session, std::move(message), max_tokens, access.pro_model,
                                                    {.stop = stop});
        case Provider::OpenAICodex:
            return openai_codex::call_llm_api_with_session(key, session, std::move(message), max_tokens,
                                                           {.stop = stop});
        case Provider::Claude: break;
    }
    return claude::call_llm_api_with_session(key, session, std::move(message), max_tokens, {.stop = stop});
}

// Clamps into uint32 range: e.g. -5 becomes 0 and 5000000000 becomes 4294967295; values in range
// are unchanged.
std::uint32_t count32(std::int64_t tokens) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(tokens, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The counts of the call just made on this thread, with its text.
core::Result<ModelReply> with_counts(core::Result<std::string> text) {
    // A failed call passes its error on without reading any usage.
    if (!text) return core::fail(std::move(text.error()));
    // These are the counts the client recorded through usage_tracker on this thread during the
    // call.
    const auto usage = usage_tracker::last_call_on_this_thread();
    return ModelReply{std::move(*text), count32(usage.input_tokens), count32(usage.output_tokens)};
}

}  // namespace

core::Result<ModelReply> call_llm_api(const ModelAccess& access, std::string_view system_prompt,
                                      std::string_view user_prompt, std::uint32_t max_tokens,
                                      std::stop_token stop) {
    // Cleared before the call so that counts from an earlier call on this thread are not reported
    // for this one.
    usage_tracker::forget_last_call_on_this_thread();
    return with_counts(client_call(access, system_prompt, user_prompt, max_tokens, stop));
}

core::Result<ModelReply> call_llm_api_with_session(const ModelAccess& access, types::LLMSession& session,
                                                   std::string user_message, std::uint32_t max_tokens,
                                                   std::stop_token stop) {
    usage_tracker::forget_last_call_on_this_thread();
    return with_counts(client_session_call(access, session, std::move(user_message), max_tokens, stop));
}

}  // namespace engine::llm_providers::provider_selection
