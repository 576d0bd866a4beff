/*
 * Turns a proxy reply body into a ProxyResponse, failing on a missing or wrongly typed success
 * flag or content, or on a badly formed usage member.
 */
#include "engine/llm_providers/proxy_reply.hpp"

#include "engine/llm_providers/reply_json.hpp"

namespace engine::llm_providers::proxy {

core::Result<ProxyResponse> parse_response(std::string_view body) {
    using reply_json::json;
    const auto root = TRY(reply_json::parse_object(body, "ProxyResponse"));
    ProxyResponse response;
    auto success = root.find("success");
    if (success == root.end()) return core::fail("missing field `success`");
    // A string "true" or a number is rejected; only a JSON boolean is accepted.
    if (!success->is_boolean()) return core::fail("invalid type for `success`: expected a boolean");
    response.success = success->get<bool>();
    response.content = TRY(reply_json::read_text(root, "content"));
    if (const json* usage = TRY(reply_json::optional_object(root, "usage"))) {
        response.prompt_tokens = TRY(reply_json::count_or_zero(*usage, "prompt_tokens"));
        response.completion_tokens = TRY(reply_json::count_or_zero(*usage, "completion_tokens"));
        // An invalid total_tokens still fails the whole parse although its value is dropped.
        TRY(reply_json::count_or_zero(*usage, "total_tokens"));  // not used, but part of the record
    }
    // An absent or null provider becomes an empty string.
    response.provider = TRY(reply_json::optional_text(root, "provider")).value_or("");
    return response;
}

}  // namespace engine::llm_providers::proxy
