/*
 * Seeds the built-in roles into the user_skills table, one pass per concern. The first pass
 * inserts each listed role whose name has no row of type 'role' yet, stamping both timestamps with
 * the same current UTC time. The second pass then gives every built-in row that has an empty
 * description the description from the list. Each failure is caught per role, so a bad row or a
 * failing query never stops the other roles or the caller.
 */
#include "configuration/default_roles.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/log.hpp"
#include "core/time.hpp"

namespace configuration::default_roles {
namespace {

std::int64_t existing_role_rows(SQLite::Database& db, std::string_view name) {
    try {
        SQLite::Statement count(db, "SELECT COUNT(*) FROM user_skills WHERE skill_type = 'role' AND name = ?1");
        count.bind(1, std::string(name));
        // COUNT(*) always yields one row; the 0 fallback only covers a step that returns no row.
        return count.executeStep() ? count.getColumn(0).getInt64() : 0;
    } catch (const std::exception&) {
        return 0;  // taken as missing: the role is inserted
    }
}

void insert_role(SQLite::Database& db, const DefaultRole& role, const std::string& now) {
    SQLite::Statement insert(db,
                             "INSERT OR REPLACE INTO user_skills (name, skill_type, domains, triggers, description, "
                             "content, is_active, is_default, created_at, updated_at)\n"
                             "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 1, ?7, ?7)");
    // Domains and triggers are stored as the empty JSON list "[]", and the row is marked both
    // active and default.
    insert.bind(1, std::string(role.name));
    insert.bind(2, "role");
    insert.bind(3, "[]");
    insert.bind(4, "[]");
    insert.bind(5, std::string(role.description));
    insert.bind(6, std::string(role.content));
    insert.bind(7, now);
    insert.exec();
}

void fill_empty_description(SQLite::Database& db, const DefaultRole& role) {
    try {
        SQLite::Statement update(
            db, "UPDATE user_skills SET description = ?1 WHERE name = ?2 AND is_default = 1 AND description = ''");
        update.bind(1, std::string(role.description));
        update.bind(2, std::string(role.name));
        update.exec();
    } catch (const std::exception&) {
        // Ignored: the description stays empty until the next start.
    }
}

}  // namespace

void seed_default_roles(SQLite::Database& db) {
    static auto log = core::logger_for("Vestrel::configuration::default_roles");
    for (const auto& role : default_roles()) {
        // Any role row with this name blocks the insert, whether or not it is a default row and
        // however it was edited. So a user's changes to a seeded role are never overwritten, and a
        // text changed in the program never reaches existing databases.
        if (existing_role_rows(db, role.name) != 0) continue;
        log->info("Seeding default role: {}", role.name);
        try {
            insert_role(db, role, core::time::now_rfc3339_utc());
        } catch (const std::exception& e) {
            log->error("Failed to seed role '{}': {}", role.name, e.what());
        }
    }
    // Runs over every listed role, including those just inserted. The update matches only default
    // rows whose description is exactly empty, so a non-empty description is never overwritten.
    for (const auto& role : default_roles()) fill_empty_description(db, role);
}

}  // namespace configuration::default_roles
