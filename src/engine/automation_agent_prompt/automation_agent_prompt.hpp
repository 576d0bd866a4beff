#pragma once
// The executor system prompt of automations recorded from the user: they carry
// a natural-language description of the recorded steps and a generalized
// script, which the model follows step by step while it adapts to the screen.

#include <optional>
#include <string>

namespace engine::automation_agent_prompt {

// Inputs that are absent drop their section; an additional-instructions text
// "None provided" and a description or script "Not available" count as absent.
// `extra_block` (the front application's command reference) follows the fixed body.
std::string get_system_prompt_with_context(const std::optional<std::string>& objective,
                                           const std::optional<std::string>& generalized_script,
                                           const std::optional<std::string>& nl_description,
                                           const std::optional<std::string>& task_name,
                                           const std::optional<std::string>& additional_instructions,
                                           const std::optional<std::string>& extra_block);

// Longest script shown whole; a longer one is cut and marked with "...".
inline constexpr std::size_t kScriptBytes = 3000;

}  // namespace engine::automation_agent_prompt
