#include "engine/llm_providers/gemini_reply.hpp"

#include "engine/llm_providers/reply_json.hpp"

namespace engine::llm_providers::gemini {
namespace {

using reply_json::json;
using reply_json::read_count;

// A list member that may be absent or null (no entries).
core::Result<std::vector<json>> optional_list(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::vector<json>{};
    const json* list = TRY(reply_json::read_list(object, key));
    return list->get<std::vector<json>>();
}

core::Result<Candidate> read_candidate(const json& entry) {
    if (!entry.is_object()) return core::fail("invalid type for candidate: expected struct Candidate");
    Candidate candidate;
    const json& content = *TRY(reply_json::read_object(entry, "content"));
    for (const auto& part : TRY(optional_list(content, "parts"))) {
        if (!part.is_object()) return core::fail("missing field `text`");
        candidate.parts.push_back(TRY(reply_json::read_text(part, "text")));
    }
    candidate.finish_reason = TRY(reply_json::optional_text(entry, "finishReason"));
    return candidate;
}

}  // namespace

core::Result<GeminiResponse> parse_response(std::string_view body) {
    const auto root = TRY(reply_json::parse_object(body, "GeminiResponse"));
    GeminiResponse response;
    for (const auto& entry : TRY(optional_list(root, "candidates")))
        response.candidates.push_back(TRY(read_candidate(entry)));

    if (const json* usage = TRY(reply_json::optional_object(root, "usageMetadata"))) {
        response.input_tokens = TRY(read_count(*usage, "promptTokenCount"));
        const auto candidates_count = TRY(reply_json::optional_count(*usage, "candidatesTokenCount"));
        const auto total = TRY(reply_json::optional_count(*usage, "totalTokenCount"));
        if (candidates_count)
            response.output_tokens = *candidates_count;
        else if (total && *total >= response.input_tokens)
            response.output_tokens = *total - response.input_tokens;
    }
    return response;
}

}  // namespace engine::llm_providers::gemini
