// Arbitrary bytes as the executor's PLAN reply: the two parts are cut from the
// reply itself, never a crash.
#include "engine/automation_agent_agentic_prompt/automation_agent_agentic_prompt.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply = fuzz::as_text(data, size);
    const auto plan = engine::automation_agent_agentic_prompt::parse_plan_command(reply);
    if (!plan) return 0;
    FUZZ_CHECK(plan->progress_summary.size() <= reply.size());
    FUZZ_CHECK(plan->reason == "Executor requested plan" ||
               reply.find(plan->reason) != std::string_view::npos);
    FUZZ_CHECK(reply.find(plan->progress_summary) != std::string_view::npos);
    return 0;
}
