#pragma once
// Terminal output as the model and the memories get it: control sequences,
// carriage returns and progress lines removed, and texts cut to a byte budget
// on character boundaries.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::automation_agent_engine {

// Lines without escape sequences, caret notation ("^C") or carriage returns,
// trimmed, empty ones dropped, and progress lines ("Receiving objects:  45%")
// dropped unless they report "done.".
std::string clean_terminal_output_for_memory(std::string_view text);

}  // namespace engine::automation_agent_engine
