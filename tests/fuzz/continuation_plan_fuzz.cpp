// Arbitrary bytes as the continuation planner's reply (then a NUL and the
// user's request): a name and a plan, never a crash, the plan no longer than
// the reply.
#include "engine/script_generator/continuation_plan.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto split = text.find('\0');
    const auto reply = text.substr(0, split);
    const auto request = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    const auto plan = engine::script_generator::read_continuation_plan(reply, request);
    FUZZ_CHECK(plan.text.size() <= reply.size());
    return 0;
}
