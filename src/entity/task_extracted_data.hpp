#pragma once
// Structured records the model pulled out of a finished run, and their stored rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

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

}  // namespace entity::task_extracted_data
