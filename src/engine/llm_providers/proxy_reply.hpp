#pragma once
// Reads a successful reply of the maker's cloud proxy.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::llm_providers::proxy {

struct ProxyResponse {
    bool success = false;
    std::string content;
    std::int64_t prompt_tokens = 0;
    std::int64_t completion_tokens = 0;
    std::string provider;  // the model service the proxy used; empty when not given

    bool operator==(const ProxyResponse&) const = default;
};

// "success" and "content" are required; "usage" (each count 0 when absent) and
// "provider" are optional.
core::Result<ProxyResponse> parse_response(std::string_view body);

}  // namespace engine::llm_providers::proxy
