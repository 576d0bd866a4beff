#pragma once
// Reads of the `user_skills` table that a run needs: the selected role.

#include <cstdint>
#include <optional>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "entity/skill.hpp"

namespace repository::skill_records {

// None when no row has that id.
core::Result<std::optional<entity::skill::Skill>> get_skill_by_id(const configuration::state::ServiceAccess& app,
                                                                   std::int64_t id);

}  // namespace repository::skill_records
