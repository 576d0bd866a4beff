/*
 * Writes a Setting as a JSON object, key before value.
 */
#include "entity/setting.hpp"

#include "entity/json_fields.hpp"

namespace entity::setting {

void to_json(nlohmann::ordered_json& out, const Setting& v) { json_fields::write_record(out, v); }

}  // namespace entity::setting
