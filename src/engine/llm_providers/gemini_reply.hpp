#pragma once
// Reads a successful reply of the Gemini content-generation service: the text
// parts and finish reason of each candidate and the token counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::llm_providers::gemini {

struct Candidate {
    std::vector<std::string> parts;  // the "text" of each content part
    std::optional<std::string> finish_reason;

    bool operator==(const Candidate&) const = default;
};

struct GeminiResponse {
    std::vector<Candidate> candidates;
    std::int64_t input_tokens = 0;
    // "candidatesTokenCount", else total minus prompt when the total is not
    // smaller, else 0.
    std::int64_t output_tokens = 0;

    bool operator==(const GeminiResponse&) const = default;
};

// "candidates" may be absent (none); a candidate needs "content", whose "parts"
// may be absent (none) and each need a text. "usageMetadata" may be absent
// (0 and 0); inside it "promptTokenCount" is required.
core::Result<GeminiResponse> parse_response(std::string_view body);

}  // namespace engine::llm_providers::gemini
