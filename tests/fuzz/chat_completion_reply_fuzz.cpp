// Arbitrary bytes as a reply body of the chat-completions services: a reply or
// an error text, and reading the usage details only ever adds reasons to refuse.
#include <limits>

#include "engine/llm_providers/chat_completion_reply.hpp"
#include "fuzz_check.hpp"

namespace cc = engine::llm_providers::chat_completions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = fuzz::as_text(data, size);
    const auto plain = cc::parse_response(body, false);
    const auto detailed = cc::parse_response(body, true);
    FUZZ_CHECK(plain || !plain.error().empty());
    FUZZ_CHECK(detailed || !detailed.error().empty());
    if (detailed) {
        FUZZ_CHECK(plain && plain->choices == detailed->choices);
        for (auto count : {detailed->usage.prompt_tokens, detailed->usage.completion_tokens,
                           detailed->usage.reasoning_tokens, detailed->usage.cached_tokens})
            FUZZ_CHECK(count >= 0 && count <= std::numeric_limits<std::uint32_t>::max());
    }
    return 0;
}
