#include "engine/llm_providers/claude.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "engine/llm_providers/claude_reply.hpp"
#include "engine/provider_config.hpp"
#include "engine/usage_tracker.hpp"
#include "net/http_client.hpp"
#include "net/service_url.hpp"

namespace engine::llm_providers::claude {
namespace {

using entity::token_usage::TokenUsage;
using nlohmann::ordered_json;
using provider::Provider;

// The form of the tokens the vendor issues for subscription access.
constexpr std::string_view kSubscriptionPrefix = "sk-ant-oat01-";
constexpr std::string_view kPublicUrl = "https://api.anthropic.com";

const auto& logger() {
    static auto log = core::logger_for("Vestrel::engine::llm_providers::claude");
    return log;
}

ordered_json system_json(const std::vector<SystemBlock>& blocks) {
    ordered_json out = ordered_json::array();
    for (const auto& block : blocks) {
        ordered_json item;
        item["type"] = "text";
        item["text"] = block.text;
        if (block.cache_control) item["cache_control"] = ordered_json{{"type", block.cache_control->type}};
        out.push_back(std::move(item));
    }
    return out;
}

std::string request_body(const std::vector<types::Message>& messages, std::string_view system_prompt,
                         bool subscription, std::uint32_t max_tokens) {
    ordered_json body;
    body["model"] = provider_config::get_model(Provider::Claude);
    body["max_tokens"] = max_tokens;
    body["messages"] = ordered_json::array();
    for (const auto& message : messages)
        body["messages"].push_back(ordered_json{{"role", message.role}, {"content", message.content}});
    if (auto blocks = cached_system(system_prompt, subscription)) body["system"] = system_json(*blocks);
    body["stream"] = false;
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void log_cache(const TokenUsage& usage) {
    if (usage.cache_read_tokens != 0 || usage.cache_creation_tokens != 0)
        logger()->info("Claude cache: {} read, {} write, {} total input", usage.cache_read_tokens,
                       usage.cache_creation_tokens, usage.input_tokens);
}

std::uint32_t count32(std::int64_t tokens) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(tokens, 0, UINT32_MAX));
}

ModelReply model_reply(std::string text, const TokenUsage& usage) {
    return {std::move(text), count32(usage.input_tokens), count32(usage.output_tokens)};
}

// Sends one request and parses a successful reply; the shared part of both calls.
core::Result<LLMResponse> exchange(std::string_view credential, const std::vector<types::Message>& messages,
                                   std::string_view system_prompt, std::uint32_t max_tokens,
                                   const Options& options) {
    auto base_url = net::service_base_url("VESTREL_ANTHROPIC_URL", kPublicUrl);
    if (!base_url) return core::fail(fmt::format("Failed to create HTTP client: {}", base_url.error()));

    net::http::Request request;
    request.url = *base_url + "/v1/messages";
    request.timeout = options.timeout;
    request.headers = {{"Content-Type", "application/json"}, {"anthropic-version", "2023-06-01"}};
    request.body = request_body(messages, system_prompt, is_subscription_token(credential), max_tokens);
    apply_auth_headers(request.headers, credential);

    auto response = net::http::send(request, options.stop);
    if (!response) return core::fail(fmt::format("Failed to send request to Claude API: {}", response.error()));
    if (!response->ok()) {
        std::string text = core::utf8::decode_lossy(response->body);
        logger()->error("Error from Claude API: {}", text);
        return core::fail(fmt::format("Error from Claude API: {}", text));
    }
    auto parsed = parse_response(response->body);
    if (!parsed) return core::fail(fmt::format("Failed to parse Claude API response: {}", parsed.error()));
    return parsed;
}

}  // namespace

bool is_subscription_token(std::string_view credential) {
    return core::utf8::remove_white_space(credential).starts_with(kSubscriptionPrefix);
}

void apply_auth_headers(HeaderList& headers, std::string_view credential) {
    std::string cleaned = core::utf8::remove_white_space(credential);
    if (cleaned.starts_with(kSubscriptionPrefix)) {
        logger()->info("Claude auth: Bearer (subscription OAuth), credential length={}", cleaned.size());
        headers.emplace_back("Authorization", "Bearer " + cleaned);
        headers.emplace_back("anthropic-beta", "oauth-2025-04-20");
    } else {
        logger()->info("Claude auth: x-api-key (API credits), credential length={}", cleaned.size());
        headers.emplace_back("x-api-key", std::move(cleaned));
    }
}

std::optional<std::vector<SystemBlock>> cached_system(std::string_view system_prompt, bool subscription) {
    std::vector<SystemBlock> blocks;
    if (subscription) blocks.push_back({std::string(kIdentityText), std::nullopt});
    if (!system_prompt.empty()) blocks.push_back({std::string(system_prompt), CacheControl{}});
    if (blocks.empty()) return std::nullopt;
    return blocks;
}

core::Result<ModelReply> call_llm_api(std::string_view credential, std::string_view system_prompt,
                                      std::string_view user_prompt, std::uint32_t max_tokens,
                                      const Options& options) {
    std::vector<types::Message> messages{{"user", std::string(user_prompt)}};
    auto reply = TRY(exchange(credential, messages, system_prompt, max_tokens, options));
    const TokenUsage& usage = reply.usage;
    logger()->info("Claude API token usage - Input: {}, Output: {}", usage.input_tokens, usage.output_tokens);
    log_cache(usage);
    // Counted before the content check: an empty reply still cost tokens.
    usage_tracker::record_stateless_call(Provider::Claude, usage);
    if (reply.content.empty()) return core::fail("Empty response from Claude API");
    return model_reply(std::string(core::utf8::trim(reply.content.front())), usage);
}

core::Result<ModelReply> call_llm_api_with_session(std::string_view credential, types::LLMSession& session,
                                                   std::string user_message, std::uint32_t max_tokens,
                                                   const Options& options) {
    session.add_user_message(std::move(user_message));
    const std::string system_prompt = session.messages.at(0).content;
    auto reply =
        TRY(exchange(credential, session.get_messages_for_api(), system_prompt, max_tokens, options));
    if (reply.content.empty()) return core::fail("Empty response from Claude API");

    std::string text(core::utf8::trim(reply.content.front()));
    const TokenUsage& usage = reply.usage;
    usage_tracker::add_call_to_session(session, usage);
    session.add_assistant_response(text);
    logger()->info("Claude API token usage - Input: {} (session total: {}), Output: {} (session total: {})",
                   usage.input_tokens, session.usage.input_tokens, usage.output_tokens,
                   session.usage.output_tokens);
    log_cache(usage);
    return model_reply(std::move(text), usage);
}

}  // namespace engine::llm_providers::claude
