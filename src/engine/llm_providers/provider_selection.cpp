#include "engine/llm_providers/provider_selection.hpp"

#include <fmt/format.h>

#include "engine/llm_providers/claude.hpp"
#include "settings/access.hpp"
#include "settings/service_token.hpp"

namespace engine::llm_providers::provider_selection {
namespace {

using configuration::state::ServiceAccess;
using settings::access::read_setting_flag;
using settings::access::read_setting_value;

struct KeyedCredential {
    const char* setting_key;
    const char* missing_text;
};

// The credential setting of each service that uses a stored key.
std::optional<KeyedCredential> keyed_credential(Provider provider, bool subscription) {
    switch (provider) {
        case Provider::Claude:
            if (subscription)
                return KeyedCredential{"api_key_claude_oauth",
                                       "Claude OAuth token is not configured. Run `claude setup-token` and paste the "
                                       "token in Settings."};
            return KeyedCredential{"api_key_claude", "Claude API key is not configured"};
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
    const std::string user_id = read_setting_value(app, "user_id");
    if (user_id.empty()) return core::fail(std::string(not_signed_in_text));
    auto token = settings::service_token::valid_token(app, user_id);
    if (!token) return core::fail(fmt::format("Failed to get auth token: {}", token.error()));
    if (!*token) return core::fail("Authentication expired - please login again");
    return **token;
}

std::unexpected<std::string> not_available(Provider provider) {
    return core::fail(fmt::format("The {} model service is not available in this build", provider_name(provider)));
}

}  // namespace

Provider provider_for_choice(std::string_view api_choice) {
    if (api_choice == "openai") return Provider::OpenAI;
    if (api_choice == "openai-codex") return Provider::OpenAICodex;
    if (api_choice == "grok") return Provider::Grok;
    if (api_choice == "gemini") return Provider::Gemini;
    if (api_choice == "proxy") return Provider::Proxy;
    return Provider::Claude;  // "claude-subscription", "claude" and anything else
}

core::Result<ModelAccess> resolve_model_access(const ServiceAccess& app, std::string_view not_signed_in_text) {
    ModelAccess access;
    const std::string api_choice = read_setting_value(app, "api_choice");
    access.provider = provider_for_choice(api_choice);
    access.subscription = api_choice == "claude-subscription";

    if (auto keyed = keyed_credential(access.provider, access.subscription)) {
        access.credential = read_setting_value(app, keyed->setting_key);
        if (access.credential.empty()) return core::fail(keyed->missing_text);
        return access;
    }
    if (access.provider == Provider::Proxy) {
        access.credential = TRY(service_token(app, not_signed_in_text));
        access.pro_model = read_setting_flag(app, "use_pro_model");
        return access;
    }
    // The subscription sign-in that supplies this credential is not part of this build yet.
    return core::fail(fmt::format("ChatGPT subscription auth: {}", not_available(access.provider).error()));
}

core::Result<ModelReply> call_llm_api(const ModelAccess& access, std::string_view system_prompt,
                                      std::string_view user_prompt, std::uint32_t max_tokens,
                                      std::stop_token stop) {
    switch (access.provider) {
        case Provider::Claude:
            return claude::call_llm_api(access.credential, system_prompt, user_prompt, max_tokens,
                                        {.stop = stop});
        default: return not_available(access.provider);
    }
}

core::Result<ModelReply> call_llm_api_with_session(const ModelAccess& access, types::LLMSession& session,
                                                   std::string user_message, std::uint32_t max_tokens,
                                                   std::stop_token stop) {
    switch (access.provider) {
        case Provider::Claude:
            return claude::call_llm_api_with_session(access.credential, session, std::move(user_message),
                                                     max_tokens, {.stop = stop});
        default: return not_available(access.provider);
    }
}

}  // namespace engine::llm_providers::provider_selection
