#pragma once
// Reads a successful reply of the Claude messages service: the text of each
// content entry and the token usage. The body comes from the network, so every
// shape it may take ends in a value or an error text, never an exception.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::llm_providers::claude {

struct Usage {
    std::uint32_t input_tokens = 0;
    std::uint32_t output_tokens = 0;
    std::uint32_t cache_creation_input_tokens = 0;
    std::uint32_t cache_read_input_tokens = 0;
};

struct LLMResponse {
    std::vector<std::string> content;  // the "text" of each content entry
    Usage usage;
};

// "content" (entries with a string "text") and "usage" (input and output counts
// required, the two cache counts optional) are required; other keys are ignored.
core::Result<LLMResponse> parse_response(std::string_view body);

}  // namespace engine::llm_providers::claude
