#pragma once
// The selected role as the block that agent mode hands to its planner and
// executor prompts.

#include <string>

#include "entity/skill.hpp"

namespace engine::skills_registry {

// The role's name in upper case as a heading between two rule lines, then its
// content and one line feed.
std::string format_role_for_prompt(const entity::skill::Skill& role);

}  // namespace engine::skills_registry
