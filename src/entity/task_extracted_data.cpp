/*
 * Reads the model's extraction answer from JSON; the response reader reads each element of records
 * with the record reader, through its ListOf codec.
 */
#include "entity/task_extracted_data.hpp"

#include "entity/json_fields.hpp"

namespace entity::task_extracted_data {

core::Result<ExtractedDataRecord> extracted_data_record_from_json(const nlohmann::json& object) {
    // The second argument is the error returned when the value is not a JSON object.
    return json_fields::read_record<ExtractedDataRecord>(object, "invalid type: expected struct ExtractedDataRecord");
}

core::Result<DataExtractionResponse> data_extraction_response_from_json(const nlohmann::json& object) {
    return json_fields::read_record<DataExtractionResponse>(object,
                                                            "invalid type: expected struct DataExtractionResponse");
}

}  // namespace entity::task_extracted_data
