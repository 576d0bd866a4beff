/*
 * Finds the skill chosen as the active role from settings, looks it up in user_skills and returns
 * it only when it is an active role. Every miss along the way gives an empty result, as does a
 * failed read.
 */
#include "repository/role_skill.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "configuration/settings_keys.hpp"
#include "repository/rows.hpp"
#include "repository/settings_repository.hpp"
#include "repository/sql_result.hpp"

namespace repository::role_skill {

using entity::skill::Skill;

std::optional<Skill> active_role_skill(SQLite::Database& db) {
    namespace keys = configuration::settings_keys;
    const auto setting = settings_repository::get_setting(db, std::string(keys::selected_role));
    // A missing setting, or a value that selected_role_id cannot turn into an id, ends the lookup
    // with no skill.
    const auto id = setting ? keys::selected_role_id(setting->setting_value) : std::nullopt;
    if (!id) return std::nullopt;
    auto skill = guarded([&]() -> std::optional<Skill> {
        SQLite::Statement query(db,
                                "SELECT id, name, skill_type, domains, triggers, description, content, is_active, "
                                "is_default, created_at, updated_at\n         FROM user_skills\n         WHERE id = ?1");
        query.bind(1, *id);
        if (!query.executeStep()) return std::nullopt;
        auto row = rows::read<Skill>(query);
        // Absent domain and trigger lists are replaced with empty ones, so callers never see them
        // unset.
        row.domains = row.domains.value_or(std::vector<std::string>{});
        row.triggers = row.triggers.value_or(std::vector<std::string>{});
        return row;
    });
    // skill is a Result holding an optional. Failure, a missing row, a non-role type and an
    // inactive skill all give none.
    if (!skill || !*skill || (*skill)->skill_type != entity::skill::SkillType::Role || !(*skill)->is_active)
        return std::nullopt;
    return std::move(**skill);
}

}  // namespace repository::role_skill
