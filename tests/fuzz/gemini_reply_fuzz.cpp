// Arbitrary bytes as a reply body of the Gemini service: a reply with counts in
// the unsigned 32-bit range, or an error text.
#include <limits>

#include "engine/llm_providers/gemini_reply.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply = engine::llm_providers::gemini::parse_response(fuzz::as_text(data, size));
    if (!reply) {
        FUZZ_CHECK(!reply.error().empty());
        return 0;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    FUZZ_CHECK(reply->input_tokens >= 0 && reply->input_tokens <= kMax);
    FUZZ_CHECK(reply->output_tokens >= 0 && reply->output_tokens <= kMax);
    return 0;
}
