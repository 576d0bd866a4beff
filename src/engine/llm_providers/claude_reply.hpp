#pragma once
// Reads a successful reply of the Claude messages service: the text of each
// content entry and the token usage. The body comes from the network, so every
// shape it may take ends in a value or an error text, never an exception.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "entity/token_usage.hpp"

namespace engine::llm_providers::claude {

struct LLMResponse {
    std::vector<std::string> content;  // the "text" of each content entry
    entity::token_usage::TokenUsage usage;  // the token counts; api_calls stays 0
};

// "content" (entries with a string "text") and "usage" (input and output counts
// required, the two cache counts optional; each a u32) are required; other keys
// are ignored.
core::Result<LLMResponse> parse_response(std::string_view body);

}  // namespace engine::llm_providers::claude
