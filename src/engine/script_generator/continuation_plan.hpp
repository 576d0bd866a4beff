#pragma once
// The continuation planner: a model writes a named, numbered plan that carries
// a finished run on with the user's follow-up request.
//
//   auto plan = TRY(generate_continuation_plan(access, {objective, message, steps, prompt}, stop));

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/llm_providers/provider_selection.hpp"

namespace engine::script_generator {

struct ContinuationPlan {
    std::string name;
    std::string text;  // the numbered steps, lines joined by "\n", trimmed
};

struct ContinuationInputs {
    std::string_view previous_objective;
    std::string_view previous_completion_message;
    const std::vector<std::string>& recent_steps;
    std::string_view follow_up;
};

// One stateless call; the client's error is the error.
core::Result<ContinuationPlan> generate_continuation_plan(const llm_providers::provider_selection::ModelAccess& access,
                                                          const ContinuationInputs& inputs,
                                                          std::stop_token stop = {});

// The name from a first "NAME:" line (any letter case), else "Continue: " and
// the follow-up's first four words; the text is every line after the leading
// blank and name lines.
ContinuationPlan read_continuation_plan(std::string_view reply, std::string_view follow_up);

}  // namespace engine::script_generator
