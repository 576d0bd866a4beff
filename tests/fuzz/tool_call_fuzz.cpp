// Arbitrary bytes as a planner reply that may ask for stored records: a call
// always names a type or ids (or came in the JSON form), never a crash.
#include "engine/script_generator/script_generator.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto call = engine::script_generator::ScriptGenerator::parse_tool_call(text);
    if (call && !text.empty() && text.find('{') == std::string_view::npos)
        FUZZ_CHECK(call->record_type || (call->record_ids && !call->record_ids->empty()));
    return 0;
}
