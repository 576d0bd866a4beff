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

// The last `max_bytes` bytes, starting at the first character boundary at or after that point.
std::string_view tail_bytes(std::string_view text, std::size_t max_bytes);

}  // namespace engine::automation_agent_engine
