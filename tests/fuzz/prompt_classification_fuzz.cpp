// Arbitrary bytes as a model's classification reply: a record or an error text,
// never an exception or a crash.
#include "engine/remote_bridge/prompt_classification.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = engine::remote_bridge::extract_json_and_parse(fuzz::as_text(data, size));
    FUZZ_CHECK(result || !result.error().empty());
    return 0;
}
