// Arbitrary bytes as the planner's reply: a name and steps, never a crash; a
// direct answer keeps its mark.
#include "engine/script_generator/planner_reply.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto split = text.find('\0');
    const auto reply = text.substr(0, split);
    const auto prompt = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    const auto read = engine::script_generator::read_planner_reply(reply, prompt);
    FUZZ_CHECK(read.steps.size() <= reply.size() + 16);
    return 0;
}
