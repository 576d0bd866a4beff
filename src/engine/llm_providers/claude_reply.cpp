#include "engine/llm_providers/claude_reply.hpp"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"

namespace engine::llm_providers::claude {
namespace {

using nlohmann::json;

core::Result<std::int64_t> read_count(const json& usage, const char* key, bool required) {
    auto it = usage.find(key);
    if (it == usage.end() || it->is_null()) {
        if (required) return core::fail(fmt::format("missing field `{}`", key));
        return 0;
    }
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return core::fail(fmt::format("invalid value for `{}`: expected u32", key));
    return it->get<std::uint32_t>();
}

}  // namespace

core::Result<LLMResponse> parse_response(std::string_view body) {
    const json root = TRY(core::json_parse::parse(body, "expected a JSON object"));
    if (!root.is_object()) return core::fail(fmt::format("invalid type: {}, expected struct LLMResponse", root.type_name()));

    LLMResponse response;
    auto content = root.find("content");
    if (content == root.end()) return core::fail("missing field `content`");
    if (!content->is_array()) return core::fail("invalid type for `content`: expected a sequence");
    for (const auto& entry : *content) {
        auto text = entry.is_object() ? entry.find("text") : entry.end();
        if (!entry.is_object() || text == entry.end()) return core::fail("missing field `text`");
        if (!text->is_string()) return core::fail("invalid type for `text`: expected a string");
        response.content.push_back(text->get<std::string>());
    }

    auto usage = root.find("usage");
    if (usage == root.end()) return core::fail("missing field `usage`");
    if (!usage->is_object()) return core::fail("invalid type for `usage`: expected struct Usage");
    response.usage.input_tokens = TRY(read_count(*usage, "input_tokens", true));
    response.usage.output_tokens = TRY(read_count(*usage, "output_tokens", true));
    response.usage.cache_creation_tokens = TRY(read_count(*usage, "cache_creation_input_tokens", false));
    response.usage.cache_read_tokens = TRY(read_count(*usage, "cache_read_input_tokens", false));
    return response;
}

}  // namespace engine::llm_providers::claude
