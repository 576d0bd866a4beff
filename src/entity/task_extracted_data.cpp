#include "entity/task_extracted_data.hpp"

#include "entity/json_fields.hpp"

namespace entity::task_extracted_data {

core::Result<ExtractedDataRecord> extracted_data_record_from_json(const nlohmann::json& object) {
    if (!object.is_object()) return core::fail("invalid type: expected struct ExtractedDataRecord");
    ExtractedDataRecord record;
    record.record_name = TRY(json_fields::required<std::string>(object, "record_name"));
    record.record_type = TRY(json_fields::required<std::string>(object, "record_type"));
    record.source_context = TRY(json_fields::optional<std::string>(object, "source_context"));
    record.data = TRY(json_fields::required<nlohmann::json>(object, "data"));
    return record;
}

core::Result<DataExtractionResponse> data_extraction_response_from_json(const nlohmann::json& object) {
    if (!object.is_object()) return core::fail("invalid type: expected struct DataExtractionResponse");
    DataExtractionResponse response;
    response.has_useful_data = TRY(json_fields::required<bool>(object, "has_useful_data"));
    auto records = TRY(json_fields::required<nlohmann::json>(object, "records"));
    if (!records.is_array()) return core::fail("invalid type for field `records`");
    for (const auto& item : records) response.records.push_back(TRY(extracted_data_record_from_json(item)));
    response.reasoning = TRY(json_fields::required<std::string>(object, "reasoning"));
    return response;
}

}  // namespace entity::task_extracted_data
