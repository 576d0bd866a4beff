/*
 * Looks up one skill row by id through the service's read access, with guarded turning SQLiteCpp
 * exceptions into errors. An id that matches no row gives none; otherwise the row is read as
 * entity::skill::Skill.
 */
#include "repository/skill_records.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "repository/rows.hpp"
#include "repository/sql_result.hpp"

namespace repository::skill_records {

core::Result<std::optional<entity::skill::Skill>> get_skill_by_id(const configuration::state::ServiceAccess& app,
                                                                   std::int64_t id) {
    return app.db([&](SQLite::Database& db) {
        return guarded([&]() -> std::optional<entity::skill::Skill> {
            SQLite::Statement query(db, "SELECT * FROM user_skills WHERE id = ?1");
            query.bind(1, id);
            if (!query.executeStep()) return std::nullopt;
            return rows::read<entity::skill::Skill>(query);
        });
    });
}

}  // namespace repository::skill_records
