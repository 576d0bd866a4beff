#include "engine/llm_providers/chat_completions.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "engine/llm_providers/chat_completion_reply.hpp"
#include "engine/llm_providers/model_request.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "engine/usage_tracker.hpp"
#include "net/service_url.hpp"

namespace engine::llm_providers::chat_completions {

const Service kOpenAI{provider::Provider::OpenAI,
                      "VESTREL_OPENAI_URL",
                      "https://api.openai.com",
                      "max_completion_tokens",
                      "OpenAI",
                      true,
                      "Vestrel::engine::llm_providers::openai"};
const Service kGrok{provider::Provider::Grok,
                    "VESTREL_XAI_URL",
                    "https://api.x.ai",
                    "max_tokens",
                    "Grok",
                    false,
                    "Vestrel::engine::llm_providers::grok"};

namespace {

using entity::token_usage::TokenUsage;
using nlohmann::ordered_json;

std::string request_body(const Service& service, const std::vector<types::Message>& messages,
                         std::uint32_t max_tokens) {
    ordered_json body;
    body["model"] = provider_config::get_model(service.provider);
    body[service.token_limit_key] = max_tokens;
    body["messages"] = ordered_json::array();
    for (const auto& message : messages)
        body["messages"].push_back(ordered_json{{"role", message.role}, {"content", message.content}});
    body["stream"] = false;
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string reasoning_suffix(const ChatCompletionUsage& usage) {
    return usage.reasoning_tokens > 0 ? fmt::format(", Reasoning: {}", usage.reasoning_tokens)
                                      : std::string();
}

void log_cache(const Service& service, const ChatCompletionUsage& usage) {
    if (usage.cached_tokens <= 0) return;
    const float rate = usage.prompt_tokens == 0 ? 0.0F
                                                : static_cast<float>(usage.cached_tokens) /
                                                      static_cast<float>(usage.prompt_tokens) * 100.0F;
    core::logger_for(service.logger_name)
        ->info("{} cache: {} cached of {} input tokens ({:.1f}% hit rate)", service.word, usage.cached_tokens,
               usage.prompt_tokens, rate);
}

TokenUsage token_usage(const ChatCompletionUsage& usage) {
    return {.input_tokens = usage.prompt_tokens,
            .output_tokens = usage.completion_tokens,
            .cache_read_tokens = usage.cached_tokens};
}

// Sends one request and parses a successful reply; the shared part of both calls.
core::Result<ChatCompletionResponse> exchange(const Service& service, std::string_view api_key,
                                              const std::vector<types::Message>& messages,
                                              std::uint32_t max_tokens, const CallOptions& options) {
    auto base_url = net::service_base_url(service.url_variable, service.public_url);
    if (!base_url) return core::fail(fmt::format("Failed to create HTTP client: {}", base_url.error()));

    net::http::Request request;
    request.url = *base_url + "/v1/chat/completions";
    request.timeout = options.timeout;
    // The key goes as stored: unlike the Claude client, nothing is cleaned.
    request.headers = {{"Content-Type", "application/json"},
                       {"Authorization", fmt::format("Bearer {}", api_key)}};
    request.body = request_body(service, messages, max_tokens);

    const std::string api = fmt::format("{} API", service.word);
    auto body = TRY(
        model_request::post_for_reply(request, api, *core::logger_for(service.logger_name), options.stop));
    auto parsed = parse_response(body, service.reads_details);
    if (!parsed) return core::fail(fmt::format("Failed to parse {} response: {}", api, parsed.error()));
    return parsed;
}

core::Result<std::string> first_choice(const Service& service, const ChatCompletionResponse& reply) {
    if (reply.choices.empty()) return core::fail(fmt::format("Empty response from {} API", service.word));
    return std::string(core::utf8::trim(reply.choices.front()));
}

}  // namespace

core::Result<std::string> call_llm_api(const Service& service, std::string_view api_key,
                                       std::string_view system_prompt, std::string_view user_prompt,
                                       std::uint32_t max_tokens, const CallOptions& options) {
    const std::vector<types::Message> messages{{"system", std::string(system_prompt)},
                                               {"user", std::string(user_prompt)}};
    auto reply = TRY(exchange(service, api_key, messages, max_tokens, options));
    const auto& usage = reply.usage;
    core::logger_for(service.logger_name)
        ->info("{} API token usage - Input: {}, Output: {}{}", service.word, usage.prompt_tokens,
               usage.completion_tokens, reasoning_suffix(usage));
    log_cache(service, usage);
    // Counted before the choices check: an empty reply still cost tokens.
    usage_tracker::record_stateless_call(service.provider, token_usage(usage));
    return first_choice(service, reply);
}

core::Result<std::string> call_llm_api_with_session(const Service& service, std::string_view api_key,
                                                    types::LLMSession& session, std::string user_message,
                                                    std::uint32_t max_tokens, const CallOptions& options) {
    std::vector<types::Message> messages{{"system", TRY(session.system_prompt())}};
    session.add_user_message(std::move(user_message));
    std::ranges::move(session.get_messages_for_api(), std::back_inserter(messages));
    auto reply = TRY(exchange(service, api_key, messages, max_tokens, options));
    std::string text = TRY(first_choice(service, reply));

    const auto& usage = reply.usage;
    usage_tracker::add_call_to_session(session, token_usage(usage));
    session.add_assistant_response(text);
    core::logger_for(service.logger_name)
        ->info("{} API token usage - Input: {} (session total: {}), Output: {} (session total: {}){}",
               service.word, usage.prompt_tokens, session.usage.input_tokens, usage.completion_tokens,
               session.usage.output_tokens, reasoning_suffix(usage));
    log_cache(service, usage);
    return text;
}

}  // namespace engine::llm_providers::chat_completions
