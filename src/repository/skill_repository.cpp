/*
 * Runs the SQL for the user_skills table on a connection the caller supplies. Writes bind the
 * user's texts as ?1 to ?6 through bind_text, storing domain and trigger lists as JSON array text.
 * They stamp updated_at, and on insert also created_at, with the current RFC 3339 UTC time. Every
 * statement runs inside guarded, so SQLiteCpp exceptions come back as errors. Update and toggle
 * then pass exec's changed-row count through changed_one, so an id without a row fails too.
 */
#include "repository/skill_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/time.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::skill_repository {
namespace {

const auto& logger() {
    static auto log = core::logger_for("Vestrel::repository::skill_repository");
    return log;
}

std::string list_text(const std::vector<std::string>& items) {
    try {
        // For the items a and b this gives ["a","b"]. If the dump throws, such as on text that is
        // not valid UTF-8, the column gets an empty list instead of failing the write.
        return nlohmann::json(items).dump();
    } catch (const nlohmann::json::exception&) {
        return "[]";
    }
}

// Binds ?1 to ?6: name, type, domains, triggers, description, content.
void bind_text(SQLite::Statement& statement, const SkillText& skill) {
    bind_value(statement, 1, skill.name);
    // The enum is stored as its text form from skill_type_text.
    bind_value(statement, 2, std::string(entity::skill::skill_type_text(skill.skill_type)));
    bind_value(statement, 3, list_text(skill.domains));
    bind_value(statement, 4, list_text(skill.triggers));
    bind_value(statement, 5, skill.description);
    bind_value(statement, 6, skill.content);
}

core::Result<void> changed_one(core::Result<int> changed, std::int64_t id) {
    if (!changed) return core::fail(changed.error());
    // Zero changed rows means the WHERE clause matched nothing, which update and toggle report as
    // an unknown id rather than as success.
    if (*changed == 0) return core::fail(not_found_text(id));
    return {};
}

}  // namespace

std::string not_found_text(std::int64_t id) { return fmt::format("Skill with ID {} not found", id); }

core::Result<std::vector<Skill>> get_all_skills(SQLite::Database& db) {
    return guarded([&] {
        SQLite::Statement query(
            db,
            "SELECT id, name, skill_type, domains, triggers, description, content, is_active, "
            "is_default, created_at, updated_at FROM user_skills "
            "ORDER BY is_default DESC, name ASC");
        std::vector<Skill> skills;
        while (query.executeStep()) {
            auto skill = rows::read<Skill>(query);
            // A domains or triggers column that reads as absent becomes an empty list, so every
            // returned skill holds both lists.
            if (!skill.domains) skill.domains.emplace();
            if (!skill.triggers) skill.triggers.emplace();
            skills.push_back(std::move(skill));
        }
        return skills;
    });
}

core::Result<std::int64_t> create_skill(SQLite::Database& db, const SkillText& skill) {
    const std::int64_t id = TRY(guarded([&] {
        // ?8 appears twice, so created_at and updated_at get the same timestamp; a new skill is
        // active (?7 is bound true) and never default.
        SQLite::Statement insert(
            db,
            "INSERT INTO user_skills (name, skill_type, domains, triggers, description, content, "
            "is_active, is_default, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?8)");
        bind_text(insert, skill);
        bind_value(insert, 7, true);
        bind_value(insert, 8, core::time::now_rfc3339_utc());
        insert.exec();
        // The id of the row just inserted on this connection, read before any other statement
        // runs.
        return db.getLastInsertRowid();
    }));
    logger()->info("Created skill '{}' with ID {}", skill.name, id);
    return id;
}

core::Result<void> update_skill(SQLite::Database& db, std::int64_t id, const SkillText& skill,
                                bool is_active) {
    // guarded yields exec's changed-row count, and changed_one turns a count of 0 into the
    // not-found error.
    TRY_VOID(
        changed_one(guarded([&] {
                        SQLite::Statement update(
                            db,
                            "UPDATE user_skills SET name = ?1, skill_type = ?2, domains = ?3, triggers = ?4, "
                            "description = ?5, content = ?6, is_active = ?7, updated_at = ?8 WHERE id = ?9");
                        bind_text(update, skill);
                        bind_value(update, 7, is_active);
                        bind_value(update, 8, core::time::now_rfc3339_utc());
                        bind_value(update, 9, id);
                        return update.exec();
                    }),
                    id));
    logger()->info("Updated skill ID {}", id);
    return {};
}

core::Result<bool> delete_skill(SQLite::Database& db, std::int64_t id) {
    const bool deleted = TRY(guarded([&] {
        // The is_default = 0 condition makes default skills undeletable; they and unknown ids both
        // change 0 rows and so give false, not an error.
        SQLite::Statement remove(db, "DELETE FROM user_skills WHERE id = ?1 AND is_default = 0");
        remove.bind(1, id);
        return remove.exec() > 0;
    }));
    if (deleted) logger()->info("Deleted skill ID {}", id);
    return deleted;
}

core::Result<void> toggle_skill_active(SQLite::Database& db, std::int64_t id, bool is_active) {
    // Only is_active and updated_at change; the texts stay as stored.
    return changed_one(guarded([&] {
                           SQLite::Statement update(
                               db, "UPDATE user_skills SET is_active = ?1, updated_at = ?2 WHERE id = ?3");
                           bind_value(update, 1, is_active);
                           bind_value(update, 2, core::time::now_rfc3339_utc());
                           bind_value(update, 3, id);
                           return update.exec();
                       }),
                       id);
}

}  // namespace repository::skill_repository
