/*
 * Stores and reads records extracted from execution runs in task_extracted_data. Inserts mask the
 * run's typed secrets in names, types, source context and JSON data, bind them by name through
 * bind_fields, and share one created_at across a batch. Reads feed the planner with a summary of
 * counts, distinct types and the 100 newest records, a lookup by id list and a lookup by type.
 * Both lookups start from kRecordColumns and are read by read_all. SQLiteCpp exceptions come back
 * as errors through guarded.
 */
#include "repository/task_extracted_data_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/log.hpp"
#include "core/time.hpp"
#include "core/typed_secrets.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::task_extracted_data_repository {
namespace {

// Ends with a newline and indentation so each list query can append its WHERE clause directly.
constexpr const char* kRecordColumns =
    "SELECT id, execution_run_id, automation_id, record_name, record_type, \n"
    "                source_context, data, created_at\n"
    "         FROM task_extracted_data\n";

const auto& logger() {
    static auto log = core::logger_for("Vestrel::repository::task_extracted_data_repository");
    return log;
}

// A NULL in a required column fails the list.
std::vector<TaskExtractedData> read_all(SQLite::Statement& query) {
    std::vector<TaskExtractedData> records;
    while (query.executeStep()) records.push_back(rows::read<TaskExtractedData>(query, rows::Nulls::refused));
    return records;
}

// The data as stored: the run's typed secrets masked in its strings, keys and
// numbers (core::typed_secrets::mask_outside_data), everything else as it was.
std::string stored_json(nlohmann::json value) {
    // Masking changes only this by-value copy, so the caller's record data is left as it was.
    core::typed_secrets::mask_outside_data(value);
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        // If dumping throws, such as on a string that is not valid UTF-8, the row stores an empty
        // JSON object instead of failing the insert.
        return "{}";
    }
}

}  // namespace

core::Result<std::vector<std::int64_t>> insert_extracted_data_batch(SQLite::Database& db,
                                                                    std::int64_t execution_run_id,
                                                                    std::int64_t automation_id,
                                                                    const std::vector<ExtractedDataRecord>& records) {
    // Taken once before the loop, so every record of the batch gets the same created_at.
    const std::string now = core::time::now_rfc3339_utc();
    std::vector<std::int64_t> ids;
    for (const auto& record : records) {
        // Each record gets its own statement and guarded call, so an exception becomes an error
        // for that record and ends the loop.
        auto id = guarded([&] {
            SQLite::Statement insert(db,
                                     "INSERT INTO task_extracted_data \n"
                                     "             (execution_run_id, automation_id, record_name, record_type, "
                                     "source_context, data, created_at)\n"
                                     "             VALUES (:execution_run_id, :automation_id, :record_name, "
                                     ":record_type, :source_context, :data, :created_at)");
            // The statement names no :id, so bind_fields skips it and the id is taken from
            // getLastInsertRowid. The optional source_context is masked through transform when
            // present and stays empty otherwise.
            bind_fields(insert, TaskExtractedData{
                                    .execution_run_id = execution_run_id,
                                    .automation_id = automation_id,
                                    .record_name = core::typed_secrets::masked(record.record_name),
                                    .record_type = core::typed_secrets::masked(record.record_type),
                                    .source_context = record.source_context.transform(
                                        [](const auto& text) { return core::typed_secrets::masked(text); }),
                                    .data = stored_json(record.data),
                                    .created_at = now});
            insert.exec();
            return db.getLastInsertRowid();
        });
        // On the first failed insert the ids gathered so far are not returned, though their rows
        // stay stored.
        if (!id) return core::fail(std::move(id).error());
        ids.push_back(*id);
    }
    // An empty batch runs no statement, logs nothing and returns an empty list.
    if (!ids.empty())
        logger()->info("Inserted {} extracted data records for execution run {}", ids.size(), execution_run_id);
    return ids;
}

core::Result<MemorySummary> get_memory_summary_for_planner(SQLite::Database& db) {
    return guarded([&] {
        MemorySummary summary;
        SQLite::Statement count(db, "SELECT COUNT(*) FROM task_extracted_data");
        // COUNT(*) always yields one row, so the step's result is not checked.
        count.executeStep();
        summary.total_records = count.getColumn(0).getInt64();

        // Gives each record type once, in sorted order.
        SQLite::Statement types(db, "SELECT DISTINCT record_type FROM task_extracted_data ORDER BY record_type");
        while (types.executeStep()) summary.record_types.push_back(types.getColumn(0).getString());

        // Only the summary columns are selected, not data, so the recent list carries no record
        // contents.
        SQLite::Statement recent(db,
                                 "SELECT id, record_name, record_type, source_context, created_at\n"
                                 "         FROM task_extracted_data\n"
                                 "         ORDER BY created_at DESC\n"
                                 "         LIMIT 100");
        while (recent.executeStep()) summary.recent.push_back(rows::read<RecordSummary>(recent));
        return summary;
    });
}

core::Result<std::vector<TaskExtractedData>> get_records_by_ids(SQLite::Database& db,
                                                                const std::vector<std::int64_t>& ids) {
    // An empty id list returns an empty result without building a query.
    if (ids.empty()) return std::vector<TaskExtractedData>{};
    return guarded([&] {
        // For 3 ids, placeholders gives "?,?,?", which SQLite numbers 1 to 3; the loop binds
        // ids[0] to ids[2] to those indexes in order.
        SQLite::Statement query(db, std::string(kRecordColumns) + "         WHERE id IN (" + placeholders(ids.size()) +
                                        ")\n         ORDER BY created_at DESC");
        for (std::size_t i = 0; i < ids.size(); ++i) query.bind(static_cast<int>(i + 1), ids[i]);
        return read_all(query);
    });
}

core::Result<std::vector<TaskExtractedData>> get_records_by_type_for_planner(SQLite::Database& db,
                                                                             std::string_view record_type,
                                                                             std::int64_t limit) {
    return guarded([&] {
        // Newest first, with the row count chosen by the caller through ?2; SQLite treats a
        // negative LIMIT as no limit.
        SQLite::Statement query(db, std::string(kRecordColumns) +
                                        "         WHERE record_type = ?1\n"
                                        "         ORDER BY created_at DESC\n"
                                        "         LIMIT ?2");
        query.bind(1, std::string(record_type));
        query.bind(2, limit);
        return read_all(query);
    });
}

}  // namespace repository::task_extracted_data_repository
