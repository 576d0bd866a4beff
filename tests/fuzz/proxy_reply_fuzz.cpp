// Arbitrary bytes as a reply body of the cloud proxy: a reply with counts in the
// unsigned 32-bit range, or an error text.
#include <limits>

#include "engine/llm_providers/proxy_reply.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply = engine::llm_providers::proxy::parse_response(fuzz::as_text(data, size));
    if (!reply) {
        FUZZ_CHECK(!reply.error().empty());
        return 0;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    FUZZ_CHECK(reply->prompt_tokens >= 0 && reply->prompt_tokens <= kMax);
    FUZZ_CHECK(reply->completion_tokens >= 0 && reply->completion_tokens <= kMax);
    return 0;
}
