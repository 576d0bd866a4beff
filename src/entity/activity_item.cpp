/*
 * Writes an activity sample as ordered JSON through json_fields::write_record, which takes its
 * keys and their order from fields_of in the header.
 */
#include "entity/activity_item.hpp"

#include "entity/json_fields.hpp"

namespace entity::activity_item {

void to_json(nlohmann::ordered_json& out, const ActivityItem& v) { json_fields::write_record(out, v); }

}  // namespace entity::activity_item
