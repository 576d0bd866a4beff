/*
 * Stores clarification questions and their answers in pending_clarifications, creating the table
 * on demand before each write or read. A batch of question-and-answer pairs is written inside one
 * transaction, and each pair is inserted as a pending row that is then updated to answered. Reads
 * return every entry of an automation through rows::read, using the field list declared with
 * ClarificationEntry.
 */
#include "repository/clarification_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "entity/json_fields.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"
#include "repository/transaction.hpp"

namespace repository::clarification_repository {

// The JSON keys and their order come from fields_of for ClarificationEntry, through write_record.
void to_json(nlohmann::ordered_json& out, const ClarificationEntry& v) { entity::json_fields::write_record(out, v); }

// CREATE TABLE IF NOT EXISTS makes this call repeatable. created_at defaults to SQLite's UTC text
// of the form YYYY-MM-DD HH:MM:SS.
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

namespace {

// The question as "pending", then its answer as "answered".
core::Result<void> store_answered_question(SQLite::Database& db, std::optional<std::int64_t> automation_id,
                                           const std::string& question, const std::string& answer) {
    // The INSERT leaves status at its default of 'pending' and created_at at the time of
    // insertion. The UPDATE then finds the same row through the rowid of that insert.
    return guarded([&] {
        SQLite::Statement insert(db, "INSERT INTO pending_clarifications (automation_id, question) VALUES (?, ?)");
        bind_value(insert, 1, automation_id);
        bind_value(insert, 2, question);
        insert.exec();
        const std::int64_t row = db.getLastInsertRowid();
        SQLite::Statement update(db,
                                 "UPDATE pending_clarifications SET answer = ?, status = 'answered', "
                                 "answered_at = datetime('now') WHERE id = ?");
        bind_value(update, 1, answer);
        bind_value(update, 2, row);
        update.exec();
    });
}

}  // namespace

core::Result<void> store_answered_clarifications(SQLite::Database& db, std::optional<std::int64_t> automation_id,
                                                 const std::vector<QuestionAnswer>& pairs) {
    // Creating the table happens outside the transaction, and any failure there is reported with
    // this fixed message instead of the underlying error.
    if (!ensure_table(db)) return core::fail("Failed to create pending_clarifications table");
    return in_transaction(db, [&]() -> core::Result<void> {
        // The first pair that fails ends the loop with its failure. An empty vector stores nothing
        // and succeeds.
        for (const auto& [question, answer] : pairs)
            TRY_VOID(store_answered_question(db, automation_id, question, answer));
        return {};
    });
}

core::Result<std::vector<ClarificationEntry>> get_by_automation(SQLite::Database& db, std::int64_t automation_id) {
    // Reading also creates the table, so a file that has never had one yields an empty list
    // instead of an error.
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
