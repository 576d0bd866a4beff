#include "engine/llm_providers/gemini.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "core/url_encoding.hpp"
#include "core/utf8.hpp"
#include "engine/llm_providers/gemini_reply.hpp"
#include "engine/llm_providers/model_request.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "engine/usage_tracker.hpp"
#include "net/service_url.hpp"

namespace engine::llm_providers::gemini {
namespace {

using entity::token_usage::TokenUsage;
using nlohmann::ordered_json;
using provider::Provider;

constexpr std::string_view kPublicUrl = "https://generativelanguage.googleapis.com";

const auto& logger() {
    static auto log = core::logger_for("Vestrel::engine::llm_providers::gemini");
    return log;
}

ordered_json one_part(std::string_view text) { return ordered_json::array({ordered_json{{"text", text}}}); }

std::string request_body(const std::vector<types::Message>& messages, std::string_view system_prompt,
                         std::uint32_t max_tokens) {
    ordered_json body;
    body["contents"] = ordered_json::array();
    for (const auto& message : messages)
        body["contents"].push_back(ordered_json{{"role", message.role == "assistant" ? "model" : "user"},
                                                {"parts", one_part(message.content)}});
    body["generationConfig"] = ordered_json{{"maxOutputTokens", max_tokens}, {"temperature", 0.7}};
    body["systemInstruction"] = ordered_json{{"parts", one_part(system_prompt)}};
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Sends one request and parses a successful reply; the shared part of both calls.
core::Result<GeminiResponse> exchange(std::string_view api_key, const std::vector<types::Message>& messages,
                                      std::string_view system_prompt, std::uint32_t max_tokens,
                                      const CallOptions& options) {
    auto base_url = net::service_base_url("VESTREL_GEMINI_URL", kPublicUrl);
    if (!base_url) return core::fail(fmt::format("Failed to create HTTP client: {}", base_url.error()));

    net::http::Request request;
    // The model name is one path segment whatever the setting holds.
    request.url =
        fmt::format("{}/v1beta/models/{}:generateContent", *base_url,
                    core::url_encoding::percent_encode(provider_config::get_model(Provider::Gemini)));
    request.timeout = options.timeout;
    request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", std::string(api_key)}};
    request.body = request_body(messages, system_prompt, max_tokens);

    auto body = TRY(model_request::post_for_reply(request, "Gemini API", *logger(), options.stop));
    auto parsed = parse_response(body);
    if (!parsed) {
        logger()->error("Failed to parse Gemini response as JSON: {}", parsed.error());
        logger()->error("Response was: {}", core::text_cut::bytes_with_ellipsis(body, kLoggedBodyBytes));
        return core::fail(fmt::format("Failed to parse Gemini API response: {}", parsed.error()));
    }
    return parsed;
}

core::Result<void> require_candidates(const GeminiResponse& reply) {
    if (!reply.candidates.empty()) return {};
    logger()->error("Gemini API returned no candidates");
    return core::fail("Gemini API returned empty response - may have hit safety filters or rate limits");
}

// The first candidate's first part, trimmed.
core::Result<std::string> first_text(const GeminiResponse& reply) {
    const auto& parts = reply.candidates.front().parts;
    if (parts.empty()) {
        logger()->error("Gemini API candidate has no content parts");
        return core::fail("Gemini API returned response with no content");
    }
    std::string text(core::utf8::trim(parts.front()));
    if (text.empty()) {
        logger()->warn("Gemini API returned empty text response");
        return core::fail("Gemini API returned empty text - may need to retry");
    }
    return text;
}

TokenUsage token_usage(const GeminiResponse& reply) {
    return {.input_tokens = reply.input_tokens, .output_tokens = reply.output_tokens};
}

}  // namespace

core::Result<std::string> call_llm_api(std::string_view api_key, std::string_view system_prompt,
                                       std::string_view user_prompt, std::uint32_t max_tokens,
                                       const CallOptions& options) {
    const std::vector<types::Message> messages{{"user", std::string(user_prompt)}};
    auto reply = TRY(exchange(api_key, messages, system_prompt, max_tokens, options));
    logger()->info("Gemini API token usage - Input: {}, Output: {}", reply.input_tokens, reply.output_tokens);
    TRY_VOID(require_candidates(reply));
    std::string text = TRY(first_text(reply));
    usage_tracker::record_stateless_call(Provider::Gemini, token_usage(reply));
    return text;
}

core::Result<std::string> call_llm_api_with_session(std::string_view api_key, types::LLMSession& session,
                                                    std::string user_message, std::uint32_t max_tokens,
                                                    const CallOptions& options) {
    const std::string system_prompt = TRY(session.system_prompt());
    session.add_user_message(std::move(user_message));
    auto reply = TRY(exchange(api_key, session.get_messages_for_api(), system_prompt, max_tokens, options));
    TRY_VOID(require_candidates(reply));
    if (reply.candidates.front().finish_reason == "MAX_TOKENS") {
        logger()->error("Gemini API response was truncated due to token limit");
        return core::fail(
            "Gemini response was cut off - hit maximum token limit. Try with a shorter prompt or increase "
            "max_tokens.");
    }
    std::string text = TRY(first_text(reply));
    usage_tracker::add_call_to_session(session, token_usage(reply));
    session.add_assistant_response(text);
    logger()->info("Gemini API token usage - Input: {} (session total: {}), Output: {} (session total: {})",
                   reply.input_tokens, session.usage.input_tokens, reply.output_tokens,
                   session.usage.output_tokens);
    return text;
}

}  // namespace engine::llm_providers::gemini
