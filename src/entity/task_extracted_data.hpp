#pragma once
// Structured records the model pulled out of a finished run, and their stored rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "entity/record_fields.hpp"

namespace entity::task_extracted_data {

// One record as the model returns it.
struct ExtractedDataRecord {
    std::string record_name;
    std::string record_type;
    std::optional<std::string> source_context;
    nlohmann::json data;
};

// The model's whole answer.
struct DataExtractionResponse {
    bool has_useful_data = false;
    std::vector<ExtractedDataRecord> records;
    std::string reasoning;
};

// One stored row; `data` is the record's JSON value as compact text.
struct TaskExtractedData {
    std::int64_t id = 0;
    std::int64_t execution_run_id = 0;
    std::int64_t automation_id = 0;
    std::string record_name;
    std::string record_type;
    std::optional<std::string> source_context;
    std::string data;
    std::string created_at;
};

// Required keys: "record_name", "record_type", "data"; "source_context" may be
// missing or null; other keys are ignored.
core::Result<ExtractedDataRecord> extracted_data_record_from_json(const nlohmann::json& object);
// Required keys: "has_useful_data", "records", "reasoning".
core::Result<DataExtractionResponse> data_extraction_response_from_json(const nlohmann::json& object);

constexpr auto fields_of(std::type_identity<ExtractedDataRecord>) {
    using record_fields::field;
    using R = ExtractedDataRecord;
    return std::tuple{field("record_name", &R::record_name), field("record_type", &R::record_type),
                      field("source_context", &R::source_context), field("data", &R::data)};
}

constexpr auto fields_of(std::type_identity<DataExtractionResponse>) {
    using record_fields::field, record_fields::ListOf;
    using R = DataExtractionResponse;
    return std::tuple{
        field("has_useful_data", &R::has_useful_data),
        field("records", &R::records, ListOf<ExtractedDataRecord>{extracted_data_record_from_json}),
        field("reasoning", &R::reasoning),
    };
}

constexpr auto fields_of(std::type_identity<TaskExtractedData>) {
    using record_fields::field;
    using R = TaskExtractedData;
    return std::tuple{
        field("id", &R::id),
        field("execution_run_id", &R::execution_run_id),
        field("automation_id", &R::automation_id),
        field("record_name", &R::record_name),
        field("record_type", &R::record_type),
        field("source_context", &R::source_context),
        field("data", &R::data),
        field("created_at", &R::created_at),
    };
}

}  // namespace entity::task_extracted_data
