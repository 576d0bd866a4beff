#include "repository/clarification_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "entity/json_fields.hpp"
#include "repository/rows.hpp"
#include "repository/sql_result.hpp"

namespace repository::clarification_repository {

void to_json(nlohmann::ordered_json& out, const ClarificationEntry& v) {
    using nlohmann::ordered_json;
    using entity::json_fields::nullable;
    out = ordered_json::object();
    out["id"] = v.id;
    out["automation_id"] = nullable<ordered_json>(v.automation_id);
    out["question"] = v.question;
    out["answer"] = nullable<ordered_json>(v.answer);
    out["status"] = v.status;
    out["created_at"] = v.created_at;
    out["answered_at"] = nullable<ordered_json>(v.answered_at);
}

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
        while (query.executeStep()) {
            entries.push_back({rows::int64(query, "id"), rows::optional_int64(query, "automation_id"),
                               rows::text(query, "question"), rows::optional_text(query, "answer"),
                               rows::text(query, "status"), rows::text(query, "created_at"),
                               rows::optional_text(query, "answered_at")});
        }
        return entries;
    });
}

}  // namespace repository::clarification_repository
