/*
 * Turns the JSON body of a chat-completions reply into the text of each choice and the token
 * counts. The steps run in order: the root object, each choice's message content in list order,
 * the required prompt and completion counts, and then the optional details. Any failing step
 * returns its error at once, so no partial response is ever returned.
 */
#include "engine/llm_providers/chat_completion_reply.hpp"

#include "engine/llm_providers/reply_json.hpp"

namespace engine::llm_providers::chat_completions {
namespace {

using reply_json::json;
using reply_json::read_count;

// A count inside an optional details object, 0 when either is absent.
core::Result<std::int64_t> detail_count(const json& usage, const char* details, const char* key) {
    // If `optional_object` gives a null pointer, the details object was absent and the count falls
    // back to 0. Any other value of the wrong kind fails through TRY.
    const json* object = TRY(reply_json::optional_object(usage, details));
    if (object == nullptr) return 0;
    return reply_json::count_or_zero(*object, key);
}

}  // namespace

core::Result<ChatCompletionResponse> parse_response(std::string_view body, bool read_details) {
    const auto root = TRY(reply_json::parse_object(body, "ChatCompletionResponse"));
    ChatCompletionResponse response;
    for (const auto& choice : *TRY(reply_json::read_list(root, "choices"))) {
        // A choice that is not an object is reported as a missing `message` field, the same error
        // as an object without one.
        if (!choice.is_object()) return core::fail("missing field `message`");
        const json& message = *TRY(reply_json::read_object(choice, "message"));
        response.choices.push_back(TRY(reply_json::read_text(message, "content")));
    }
    const json& usage = *TRY(reply_json::read_object(root, "usage"));
    response.usage.prompt_tokens = TRY(read_count(usage, "prompt_tokens"));
    response.usage.completion_tokens = TRY(read_count(usage, "completion_tokens"));
    // Without `read_details`, the reasoning and cached counts keep their default of 0, even when
    // the body contains them.
    if (read_details) {
        response.usage.reasoning_tokens =
            TRY(detail_count(usage, "completion_tokens_details", "reasoning_tokens"));
        response.usage.cached_tokens = TRY(detail_count(usage, "prompt_tokens_details", "cached_tokens"));
    }
    return response;
}

}  // namespace engine::llm_providers::chat_completions
