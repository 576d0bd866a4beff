// Arbitrary bytes as a reply body of the messages service: a reply or an error
// text, never an exception or a crash.
#include "engine/llm_providers/claude_reply.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply = engine::llm_providers::claude::parse_response(fuzz::as_text(data, size));
    FUZZ_CHECK(reply || !reply.error().empty());
    return 0;
}
