#include "engine/llm_providers/claude_reply.hpp"

#include "engine/llm_providers/reply_json.hpp"

namespace engine::llm_providers::claude {

core::Result<LLMResponse> parse_response(std::string_view body) {
    using reply_json::json;
    using reply_json::count_or_zero;
    using reply_json::read_count;
    const auto root = TRY(reply_json::parse_object(body, "LLMResponse"));

    LLMResponse response;
    for (const auto& entry : *TRY(reply_json::read_list(root, "content"))) {
        if (!entry.is_object()) return core::fail("missing field `text`");
        response.content.push_back(TRY(reply_json::read_text(entry, "text")));
    }

    const json& usage = *TRY(reply_json::read_object(root, "usage"));
    response.usage.input_tokens = TRY(read_count(usage, "input_tokens"));
    response.usage.output_tokens = TRY(read_count(usage, "output_tokens"));
    response.usage.cache_creation_tokens = TRY(count_or_zero(usage, "cache_creation_input_tokens"));
    response.usage.cache_read_tokens = TRY(count_or_zero(usage, "cache_read_input_tokens"));
    return response;
}

}  // namespace engine::llm_providers::claude
