#pragma once
// The prompt that asks a model for the closing message the user reads when a
// run completes.

#include <string>
#include <string_view>

namespace engine::automation_completion_prompt {

// `recent_actions`: newest first, one "n. label - reasoning" line each. An
// empty memory text is shown as "(empty)".
std::string get_completion_prompt(std::string_view objective, std::string_view memory,
                                  std::string_view recent_actions);

}  // namespace engine::automation_completion_prompt
