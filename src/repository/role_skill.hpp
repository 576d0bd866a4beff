#pragma once
// The role the user chose for agent-mode runs: the `user_skills` row named by
// the `selected_role` setting, when it is an active role.

#include <optional>

#include "entity/skill.hpp"

namespace SQLite {
class Database;
}

namespace repository::role_skill {

// None when `selected_role` is not a positive whole number, names no row, names
// a skill that is not a role or not active, or the store fails. Domains and
// triggers that are NULL or not a list of texts read as empty lists.
std::optional<entity::skill::Skill> active_role_skill(SQLite::Database& db);

}  // namespace repository::role_skill
