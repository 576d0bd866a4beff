/*
 * Writes both schedule records as JSON objects, keys in field-list order, absent optionals as
 * null.
 */
#include "entity/schedule.hpp"

#include "entity/json_fields.hpp"

namespace entity::schedule {

void to_json(nlohmann::ordered_json& out, const AutomationSchedule& v) { json_fields::write_record(out, v); }
void to_json(nlohmann::ordered_json& out, const ScheduleWithName& v) { json_fields::write_record(out, v); }

}  // namespace entity::schedule
