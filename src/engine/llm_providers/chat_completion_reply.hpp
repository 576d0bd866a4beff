#pragma once
// Reads a successful reply of the chat-completions services (OpenAI, Grok): the
// message text of each choice and the token usage.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::llm_providers::chat_completions {

struct ChatCompletionUsage {
    std::int64_t prompt_tokens = 0;
    std::int64_t completion_tokens = 0;
    std::int64_t reasoning_tokens = 0;  // 0 unless details were read
    std::int64_t cached_tokens = 0;     // 0 unless details were read

    bool operator==(const ChatCompletionUsage&) const = default;
};

struct ChatCompletionResponse {
    std::vector<std::string> choices;  // each choice's message content
    ChatCompletionUsage usage;

    bool operator==(const ChatCompletionResponse&) const = default;
};

// "choices" (each with a "message" whose "content" is text; null is an error)
// and "usage" (prompt and completion counts) are required. With `read_details`
// the reasoning and cached counts are read too, each 0 when absent.
core::Result<ChatCompletionResponse> parse_response(std::string_view body, bool read_details);

}  // namespace engine::llm_providers::chat_completions
