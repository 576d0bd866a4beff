#pragma once
// The user's skills and roles (`user_skills`): the list, and creating, editing,
// deleting and switching skills. Times written here are RFC 3339 UTC texts.
// The caller holds the connection lock.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "entity/skill.hpp"

namespace SQLite {
class Database;
}

namespace repository::skill_repository {

using entity::skill::Skill;

// What the user writes for a skill.
struct SkillText {
    std::string name;
    entity::skill::SkillType skill_type = entity::skill::SkillType::Site;
    std::vector<std::string> domains;
    std::vector<std::string> triggers;
    std::string description;
    std::string content;
};

// Default skills first, then by name. Domains and triggers that are NULL or not
// a JSON list of texts read as empty lists; a NULL description as "".
core::Result<std::vector<Skill>> get_all_skills(SQLite::Database& db);

// A new active, non-default skill; returns its id.
core::Result<std::int64_t> create_skill(SQLite::Database& db, const SkillText& skill);

// Rewrites the skill's texts and active flag (defaults too); an id without a row
// is an error.
core::Result<void> update_skill(SQLite::Database& db, std::int64_t id, const SkillText& skill,
                                bool is_active);

// Deletes a user skill; false for a default skill or an unknown id.
core::Result<bool> delete_skill(SQLite::Database& db, std::int64_t id);

// An id without a row is an error.
core::Result<void> toggle_skill_active(SQLite::Database& db, std::int64_t id, bool is_active);

// "Skill with ID {id} not found"
std::string not_found_text(std::int64_t id);

}  // namespace repository::skill_repository
