#include "entity/schedule.hpp"

#include "entity/json_fields.hpp"

namespace entity::schedule {

using nlohmann::json;
using nlohmann::ordered_json;
using json_fields::nullable;

void to_json(json& out, const AutomationSchedule& v) {
    out = json::object();
    out["id"] = v.id;
    out["automation_id"] = v.automation_id;
    out["recurrence_type"] = v.recurrence_type;
    out["recurrence_days"] = nullable<json>(v.recurrence_days);
    out["execution_hour"] = v.execution_hour;
    out["execution_minute"] = v.execution_minute;
    out["timezone"] = v.timezone;
    out["is_active"] = v.is_active;
    out["next_run_at"] = nullable<json>(v.next_run_at);
    out["last_run_at"] = nullable<json>(v.last_run_at);
    out["persistent_run_id"] = nullable<json>(v.persistent_run_id);
    out["continuation_prompt"] = nullable<json>(v.continuation_prompt);
    out["created_at"] = v.created_at;
    out["updated_at"] = v.updated_at;
}

void to_json(ordered_json& out, const ScheduleWithName& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["automation_id"] = v.automation_id;
    out["automation_name"] = v.automation_name;
    out["recurrence_type"] = v.recurrence_type;
    out["recurrence_days"] = nullable<ordered_json>(v.recurrence_days);
    out["execution_hour"] = v.execution_hour;
    out["execution_minute"] = v.execution_minute;
    out["timezone"] = v.timezone;
    out["is_active"] = v.is_active;
    out["next_run_at"] = nullable<ordered_json>(v.next_run_at);
    out["last_run_at"] = nullable<ordered_json>(v.last_run_at);
    out["persistent_run_id"] = nullable<ordered_json>(v.persistent_run_id);
    out["continuation_prompt"] = nullable<ordered_json>(v.continuation_prompt);
}

}  // namespace entity::schedule
