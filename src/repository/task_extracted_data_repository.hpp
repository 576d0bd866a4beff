#pragma once
// Data records extracted from finished runs, offered to the planners as memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "entity/record_fields.hpp"
#include "entity/task_extracted_data.hpp"

namespace SQLite {
class Database;
}

namespace repository::task_extracted_data_repository {

using entity::task_extracted_data::ExtractedDataRecord;
using entity::task_extracted_data::TaskExtractedData;

struct RecordSummary {
    std::int64_t id = 0;
    std::string record_name;
    std::string record_type;
    std::optional<std::string> source_context;
    std::string created_at;
};

constexpr auto fields_of(std::type_identity<RecordSummary>) {
    using entity::record_fields::field;
    using R = RecordSummary;
    return std::tuple{field("id", &R::id), field("record_name", &R::record_name),
                      field("record_type", &R::record_type), field("source_context", &R::source_context),
                      field("created_at", &R::created_at)};
}

struct MemorySummary {
    std::int64_t total_records = 0;
    std::vector<std::string> record_types;  // distinct, sorted
    std::vector<RecordSummary> recent;      // newest first, at most 100
};

// Inserts the records in order with one created_at; returns their ids. There is
// no transaction: when an insert fails, the rows before it stay and the error is returned.
core::Result<std::vector<std::int64_t>> insert_extracted_data_batch(SQLite::Database& db,
                                                                    std::int64_t execution_run_id,
                                                                    std::int64_t automation_id,
                                                                    const std::vector<ExtractedDataRecord>& records);

core::Result<MemorySummary> get_memory_summary_for_planner(SQLite::Database& db);

// Newest first; ids without a row are left out.
core::Result<std::vector<TaskExtractedData>> get_records_by_ids(SQLite::Database& db,
                                                                const std::vector<std::int64_t>& ids);

core::Result<std::vector<TaskExtractedData>> get_records_by_type_for_planner(SQLite::Database& db,
                                                                             std::string_view record_type,
                                                                             std::int64_t limit);

}  // namespace repository::task_extracted_data_repository
