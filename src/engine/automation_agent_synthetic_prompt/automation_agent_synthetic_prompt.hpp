#pragma once
// The executor system prompt of automations whose plan a model wrote from the
// objective: the plan is a roadmap the executor may simplify or skip, the
// objective is what counts.

#include <optional>
#include <string>

namespace engine::automation_agent_synthetic_prompt {

// Inputs that are absent drop their section; an additional-instructions text
// "None provided" and a script "Not available" count as absent. `extra_block`
// (the front application's command reference) follows the fixed body.
std::string get_synthetic_system_prompt_with_context(
    const std::optional<std::string>& objective, const std::optional<std::string>& nl_script,
    const std::optional<std::string>& task_name, const std::optional<std::string>& additional_instructions,
    const std::optional<std::string>& extra_block);

}  // namespace engine::automation_agent_synthetic_prompt
