/*
 * Builds the role block: a line feed, the executor's rule line, "# ACTIVE ROLE: " with the
 * upper-cased name, another rule line, then the content.
 */
#include "engine/skills_registry/role_prompt.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/automation_agent_prompt/executor_prompt_parts.hpp"

namespace engine::skills_registry {

std::string format_role_for_prompt(const entity::skill::Skill& role) {
    return fmt::format("\n{}\n# ACTIVE ROLE: {}\n{}\n{}\n", automation_agent_prompt::kRuleLine,
                       core::utf8::to_upper(role.name), automation_agent_prompt::kRuleLine, role.content);
}

}  // namespace engine::skills_registry
