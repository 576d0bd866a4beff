#pragma once
// The prompt that asks a model for a named, numbered plan continuing a finished
// (or stopped) run with the user's follow-up request. The reply's first line is
// "NAME: <name>", the numbered steps follow.

#include <string>
#include <string_view>
#include <vector>

namespace engine::continuation_planner_prompt {

// `accomplished` empty reads "(Task was stopped before completion)"; no
// `previous_steps` read "(No steps recorded)". The probed command-line tools,
// when there are any, follow the new request.
std::string get_continuation_planner_prompt(std::string_view previous_objective,
                                            std::string_view accomplished,
                                            const std::vector<std::string>& previous_steps,
                                            std::string_view new_request);

}  // namespace engine::continuation_planner_prompt
