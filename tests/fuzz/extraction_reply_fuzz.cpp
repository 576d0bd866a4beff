// Arbitrary bytes as the model's answer to a data extraction: read or refused
// with a parse error, never a crash; a read answer's records are what it listed.
#include "engine/automation_agent_engine/task_data_extraction.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = engine::automation_agent_engine::read_extraction_reply(fuzz::as_text(data, size));
    if (!read) FUZZ_CHECK(read.error().starts_with("JSON parse error: "));
    else FUZZ_CHECK(read->records.size() <= size);
    return 0;
}
