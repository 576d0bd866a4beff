// Arbitrary bytes as the planner's reply in agent mode: a decision, never a
// crash; whatever it extracts is valid UTF-8 cut from the reply, and a phase
// always has steps.
#include "core/utf8.hpp"
#include "engine/orchestrator_prompt/orchestrator_prompt.hpp"
#include "fuzz_check.hpp"

namespace op = engine::orchestrator_prompt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply = fuzz::as_text(data, size);
    // Taken once before parsing: every UTF-8 check below holds only for a valid reply, since a
    // piece cut from invalid bytes may itself be invalid.
    const bool valid = core::utf8::is_valid(reply);
    const auto decision = op::parse_orchestrator_response(reply);
    if (const auto* phase = std::get_if<op::PhaseDecision>(&decision)) {
        FUZZ_CHECK(!phase->phase.steps.empty());
        for (const auto& step : phase->phase.steps) {
            // Each step must occur verbatim in the reply, so the parser may only cut text out of
            // it, never compose or rewrite it.
            FUZZ_CHECK(reply.find(step) != std::string_view::npos);
            FUZZ_CHECK(!valid || core::utf8::is_valid(step));
        }
        FUZZ_CHECK(!valid || core::utf8::is_valid(phase->phase.name));
    } else if (const auto* complete = std::get_if<op::CompleteDecision>(&decision)) {
        FUZZ_CHECK(!complete->summary.empty() && reply.find(complete->summary) != std::string_view::npos);
        FUZZ_CHECK(!valid || core::utf8::is_valid(complete->summary));
    } else if (const auto* direct = std::get_if<op::DirectResponseDecision>(&decision)) {
        FUZZ_CHECK(!direct->body.empty());
        FUZZ_CHECK(!valid || core::utf8::is_valid(direct->body));
    } else {
        // Any other decision must be the parse-error alternative, or std::get throws, and it must
        // carry the reply back unchanged.
        FUZZ_CHECK(std::get<op::ParseErrorDecision>(decision).reply == reply);
    }
    // Numbered steps are read on their own too, from the same reply, whatever decision came out
    // above.
    const auto steps = op::parse_numbered_steps(reply);
    for (const auto& step : steps) FUZZ_CHECK(!step.empty() && reply.find(step) != std::string_view::npos);
    return 0;
}
