/*
 * Writes a Permission as a JSON object, keys in field-list order.
 */
#include "entity/permission.hpp"

#include "entity/json_fields.hpp"

namespace entity::permission {

void to_json(nlohmann::ordered_json& out, const Permission& v) { json_fields::write_record(out, v); }

}  // namespace entity::permission
