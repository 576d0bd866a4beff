#include "repository/clarification_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "entity/json_fields.hpp"
#include "repository/rows.hpp"
#include "repository/sql_result.hpp"

namespace repository::clarification_repository {

void to_json(nlohmann::ordered_json& out, const ClarificationEntry& v) { entity::json_fields::write_record(out, v); }

core::Result<void> ensure_table(SQLite::Database& db) {
    return guarded([&] {
        db.exec(
            "CREATE TABLE IF NOT EXISTS pending_clarifications (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    automation_id INTEGER,\n"
            "    question TEXT NOT NULL,\n"
            "    answer TEXT,\n"
            "    status TEXT NOT NULL DEFAULT 'pending',\n"
            "    created_at DATETIME DEFAULT (datetime('now')),\n"
            "    answered_at DATETIME\n"
            ");");
    });
}

core::Result<std::vector<ClarificationEntry>> get_by_automation(SQLite::Database& db, std::int64_t automation_id) {
    TRY_VOID(ensure_table(db));
    return guarded([&] {
        SQLite::Statement query(db,
                                "SELECT id, automation_id, question, answer, status, created_at, answered_at "
                                "FROM pending_clarifications WHERE automation_id = ? ORDER BY created_at ASC");
        query.bind(1, automation_id);
        std::vector<ClarificationEntry> entries;
        while (query.executeStep()) entries.push_back(rows::read<ClarificationEntry>(query));
        return entries;
    });
}

}  // namespace repository::clarification_repository
