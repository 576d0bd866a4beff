#pragma once
// Reading the planner's reply: a direct answer (first line DIRECT_RESPONSE) or
// a NAME line and the numbered steps. A reply without a name gets the first
// four words of the prompt.

#include <string>
#include <string_view>

#include "engine/script_generator/script_generator.hpp"

namespace engine::script_generator {

PlannerReply read_planner_reply(std::string_view reply, std::string_view prompt);

// The first four white-space-separated words of the prompt, joined by spaces.
std::string fallback_name(std::string_view prompt);

}  // namespace engine::script_generator
