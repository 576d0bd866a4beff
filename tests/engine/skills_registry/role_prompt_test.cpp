// The role block agent mode hands to its prompts.
#include "engine/skills_registry/role_prompt.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RolePrompt, TheRoleNameInCapitalsBetweenRuleLines) {
    const std::string rule = "────────────────────────────";
    const entity::skill::Skill role{.name = "Research Analyst", .content = "Cite every source."};
    EXPECT_EQ(engine::skills_registry::format_role_for_prompt(role),
              "\n" + rule + "\n# ACTIVE ROLE: RESEARCH ANALYST\n" + rule + "\nCite every source.\n");
}

}  // namespace
